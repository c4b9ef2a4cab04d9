// Writes the speed bench's documents byte by byte: PDF objects with their
// cross-reference table, the PNG through the tests' document fixture.
#include "bench/cups/documents.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "testkit/docfixture.h"

namespace vdbench {

namespace {

// Composes the bench's PDF and text as strings in memory, so equal arguments give equal bytes. For
// a PDF, each page's drawing operators are made first and wrapped in numbered objects, and the
// cross-reference table comes last, from byte offsets noted along the way. The photograph's grey
// values are computed here and handed to the fixture for encoding. The formatting helper takes
// doubles, so its formats need floating-point conversions, and it cuts text off after 159
// characters.
std::string Printf(const char* format, double a, double b = 0, double c = 0, double d = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

// One label's drawing: a frame, address lines, a barcode's bars, a number.
std::string LabelContent(int number)
{
    std::string s = "2 w 10 10 268 412 re S 10 300 m 278 300 l S 10 130 m 278 130 l S\n";
    s += "BT /F1 14 Tf 20 400 Td (FROM: Vandrel Test Works, 12 Quay Street) Tj ET\n";
    s += "BT /F1 22 Tf 20 360 Td (SHIP TO:) Tj ET\n";
    s += "BT /F1 18 Tf 20 335 Td (Harbour Depot, Gate 7) Tj 0 -20 Td (4411 Northfield) Tj ET\n";
    double x = 24;
    for (int bar = 0; bar < 60; ++bar) {
        // Widths cycle through 1, 2 and 3 units of 0.96 point (4 dots at 300 dpi), and number only
        // shifts the start of the cycle: label 1 begins 1.92, 2.88, 0.96. Odd steps draw nothing
        // and leave the gaps; after all 60, x is 139.2.
        const double width = 0.96 * (1 + (bar * 7 + number) % 3);
        if (bar % 2 == 0)
            s += Printf("%.2f 150 %.2f 130 re f\n", x, width);
        x += width;
    }
    s += Printf("BT /F1 28 Tf 20 40 Td (LABEL %03.0f) Tj ET\n", number);
    return s;
}

}  // namespace

std::string MakeLabelsPdf(int pages)
{
    // Objects: 1 catalog, 2 pages, 3 font, then a page and its content per label.
    std::vector<std::string> objects;
    std::string kids;
    // Numbers are given out before the objects exist: label i gets page 4 + 2i and content 5 + 2i,
    // so two labels have pages 4 and 6. The loop that pushes them must keep this order.
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < pages; ++i) {
        const std::string content = LabelContent(i + 1);
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 288 432] /Resources << /Font << /F1 3 0 R "
                          ">> >> /Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
        // The length leaves out the line break added before endstream.
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "\nendstream");
    }
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at the object's number; the first is
        // 9, just past the header line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[24];
        // An entry must be exactly 20 bytes, the space before the line break included, because
        // readers find entries by position.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

std::string MakePhotoPng()
{
    constexpr int kWidth = 1200;
    constexpr int kHeight = 1800;
    std::vector<uint8_t> grey(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The waves reach at most 0.45 either side of 0.5, so shade stays between 0.05 and
            // 0.95.
            const double shade = 0.5 + 0.3 * std::sin(x / 150.0) * std::cos(y / 210.0) + 0.15 * std::sin((x + y) / 9.0);
            const double level = std::fmin(1.0, std::fmax(0.0, shade)) * 255.0;
            grey[static_cast<size_t>(y) * kWidth + x] = static_cast<uint8_t>(level + 0.5);
        }
    }
    return vdtest::MakeGreyPng(kWidth, kHeight, grey);
}

std::string MakeText(int lines)
{
    std::string text;
    for (int i = 1; i <= lines; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "%02d  Pallet %04d  bay %c%02d  checked, sealed and weighed by shift %d\n", i,
                      1000 + 37 * i, 'A' + i % 6, i % 40, 1 + i % 3);
        text += line;
    }
    return text;
}

}  // namespace vdbench
