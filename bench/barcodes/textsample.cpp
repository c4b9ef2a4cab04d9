// The small text sample of the barcode bench and its reading with tesseract.
#include "bench/barcodes/textsample.h"

#include <algorithm>
#include <cstdio>

#include "testkit/cli.h"

namespace vdbench {

namespace {

// Builds a one-page PDF of fixed sample lines by hand, has Ghostscript turn a PDF into a grey
// image, and scores a printed picture by running OCR on it. The same line list feeds both the page
// and the expected text, so changing a line changes both together. Scoring strips layout from the
// OCR output first, then counts the edits that separate it from the sample. Numbers are written
// with two fixed decimals because PDF has no exponent notation.
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// The text's lines joined by newlines, blank lines and trailing spaces
// dropped, so that layout does not count as errors.
std::string Normalised(const std::string& text)
{
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\f'))
            line.pop_back();
        while (!line.empty() && line.front() == ' ')
            line.erase(0, 1);
        if (!line.empty())
            out += (out.empty() ? "" : "\n") + line;
        at = end + 1;
    }
    return out;
}

// Levenshtein distance kept in a single row: before pass i, row[j] is the cost of turning the
// first i - 1 characters of a into the first j of b. If either string is empty, the result is the
// other's length.
int EditDistance(const std::string& a, const std::string& b)
{
    std::vector<int> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = static_cast<int>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            // Saved before the overwrite, as the next column needs it as its diagonal.
            const int above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Joins without a final newline, the same form Normalised gives, so a perfect reading scores 0.
std::string SampleText()
{
    std::string text;
    for (const std::string& line : TextSampleLines())
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

}  // namespace

const std::vector<std::string>& TextSampleLines()
{
    static const std::vector<std::string> lines = {
        "SHIP TO: HARBOUR STORES, 17 MILL LANE",
        "ORDER 0042-5581 WEIGHT 2.4 KG",
        "Handle with care, keep dry",
    };
    return lines;
}

std::string MakeTextPdf(double width, double height, double left, double top, double size)
{
    std::string content;
    // PDF measures y upwards from the bottom edge, so the first baseline lies one text size below
    // top: height 144, top 10 and size 8 give 126.
    double y = height - top - size;
    for (const std::string& line : TextSampleLines()) {
        // The line goes in unescaped, so sample lines must not hold backslashes or unbalanced
        // parentheses.
        content += "BT /F1 " + Number(size) + " Tf " + Number(left) + " " + Number(y) + " Td (" + line + ") Tj ET\n";
        y -= size * 1.4;
    }
    // Order matters: an object's number is its index plus one, and the references such as "4 0 R"
    // rely on it.
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Number(width) + " " + Number(height) +
            "] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < std::size(objects); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char entry[32];
        // A cross-reference entry must be exactly 20 bytes, hence the space before the newline.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

std::string RenderGreyPng(const std::string& pdf, int dpi, const std::string& path)
{
    vdtest::RunResult run = vdtest::Run("/usr/bin/gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray",
                                                        "-r" + std::to_string(dpi), "-dTextAlphaBits=4",
                                                        "-dGraphicsAlphaBits=4", "-sOutputFile=" + path, pdf});
    return run.status == 0 ? "" : "gs: " + run.out + run.err;
}

// Counts the two joining newlines too: 37 + 29 + 26 + 2 = 94.
int TextLength()
{
    return static_cast<int>(SampleText().size());
}

int TextErrors(const std::string& picture)
{
    if (picture.empty())
        return TextLength();
    // One uniform block of text: the sheet holds nothing else.
    vdtest::RunResult read = vdtest::Run("/usr/bin/tesseract", {picture, "stdout", "--psm", "6"});
    if (read.status != 0)
        return TextLength();
    // Extra characters read count as well, so the score can exceed TextLength().
    return EditDistance(Normalised(read.out), SampleText());
}

}  // namespace vdbench
