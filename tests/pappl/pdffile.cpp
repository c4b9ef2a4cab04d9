// PDF text for test documents: numbered objects, a cross-reference table
// with their offsets, images in ASCIIHex.
#include "tests/pappl/pdffile.h"

#include <cstdio>
#include <map>

namespace vdtest {
namespace {

// Writes PDF documents as text. The two builders fill a map from object number to object body, and
// Assemble prints the objects in ascending order, notes where each one starts and adds the table
// of these offsets. Both builders keep the same layout at the start, with the catalogue as object
// 1, which the trailer names as root, and the page tree as object 2. Pages, contents, images and
// forms refer to each other by number, so the numbers must be settled before the text is made.
std::string Stream(const std::string& dictionary, const std::string& data)
{
    // /Length counts the data alone, without the line break put before endstream.
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string Number(double value)
{
    char text[32];
    // Fixed notation, because PDF numbers have no exponent form; 144 becomes 144.0000.
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Two digits a byte, a line break after every 32 bytes and the closing mark: 64 bytes need 131
    // characters.
    out.reserve(bytes.size() * 2 + bytes.size() / 32 + 1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
        if (i % 32 == 31)
            out.push_back('\n');
    }
    return out + ">";
}

// Objects 1..n in order, then the cross-reference table and trailer; the
// catalogue is object 1.
std::string Assemble(const std::map<int, std::string>& objects)
{
    std::string out = "%PDF-1.4\n";
    // Entry 0 of the table belongs to no object, so the count is the highest number plus one. The
    // map must not be empty.
    const int count = objects.rbegin()->first + 1;
    std::vector<size_t> offsets(static_cast<size_t>(count), 0);
    for (const auto& [number, body] : objects) {
        // Taken before the object's own first line is added, since the table has to point at its
        // number.
        offsets[static_cast<size_t>(number)] = out.size();
        out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(count) + "\n0000000000 65535 f \n";
    for (int number = 1; number < count; ++number) {
        char entry[32];
        const size_t offset = offsets[static_cast<size_t>(number)];
        // An entry must be exactly 20 bytes, because readers find it by multiplication. The file
        // header occupies offset 0, so a 0 here means the number is unused, and it is listed as
        // free.
        std::snprintf(entry, sizeof entry, "%010zu %05d %c \n", offset, offset != 0 ? 0 : 65535, offset != 0 ? 'n' : 'f');
        out += entry;
    }
    out += "trailer\n<< /Size " + std::to_string(count) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
           "\n%%EOF\n";
    return out;
}

}  // namespace

PdfPage Drawing(double widthPt, double heightPt, const std::string& content)
{
    PdfPage page;
    page.widthPt = widthPt;
    page.heightPt = heightPt;
    page.content = content;
    return page;
}

std::string MakePdf(const std::vector<PdfPage>& pages)
{
    std::map<int, std::string> objects;
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    std::string kids;
    int next = 3;
    for (const PdfPage& page : pages) {
        std::string resources;
        if (page.imageWidth > 0) {
            // imagePixels has to hold imageWidth * imageHeight bytes, one grey level each.
            objects[next] = Stream("/Type /XObject /Subtype /Image /Width " + std::to_string(page.imageWidth) +
                                       " /Height " + std::to_string(page.imageHeight) +
                                       " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /ASCIIHexDecode",
                                   Hex(page.imagePixels));
            resources = "/XObject << /Im " + std::to_string(next) + " 0 R >>";
            ++next;
        }
        // A page takes two numbers, or three with an image: an image page first in the file has
        // its image at 3, content at 4 and page at 5, and the next page starts at 6.
        objects[next] = Stream("", page.content);
        objects[next + 1] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Number(page.widthPt) + " " +
                            Number(page.heightPt) + "] /Resources << " + resources + " >> /Contents " +
                            std::to_string(next) + " 0 R >>";
        kids += std::to_string(next + 1) + " 0 R ";
        next += 2;
    }
    // Written last, when all page numbers are known; the map still puts it second.
    objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    return Assemble(objects);
}

std::string NestedFormsPdf(int levels, int fan, int plainPagesBefore)
{
    std::map<int, std::string> objects;
    // The plain pages come after the forms: objects 5 to 5 + levels - 1.
    const int firstPlain = 5 + levels;
    std::string kids;
    for (int page = 0; page < plainPagesBefore; ++page)
        kids += std::to_string(firstPlain + 2 * page) + " 0 R ";
    // The order of /Kids decides the page order, so the page with the forms comes last in spite of
    // its low number.
    kids += "3 0 R";
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(plainPagesBefore + 1) + " >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 72] /Resources << /XObject << /F 5 0 R >> >> "
                 "/Contents 4 0 R >>";
    objects[4] = Stream("", "/F Do");
    for (int page = 0; page < plainPagesBefore; ++page) {
        const int number = firstPlain + 2 * page;
        objects[number] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 72] /Contents " +
                          std::to_string(number + 1) + " 0 R >>";
        // Each page's box lies 20 points further right than the one before: 10, 30, 50.
        objects[number + 1] = Stream("", "0 g " + std::to_string(10 + 20 * page) + " 20 15 30 re f");
    }
    for (int level = 0; level < levels; ++level) {
        const int number = 5 + level;
        // The innermost form fills one small square and ends the chain. With levels 3 and fan 10,
        // object 5 draws 6 ten times and each of those draws 7 ten times: 100 fills.
        if (level == levels - 1) {
            objects[number] = Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "0 0 1 1 re f");
            continue;
        }
        std::string draws;
        for (int i = 0; i < fan; ++i)
            draws += "/F Do ";
        // Every form has its own /F that names the next object, so the same operator leads one
        // level deeper each time.
        objects[number] = Stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /F " +
                                     std::to_string(number + 1) + " 0 R >> >>",
                                 draws);
    }
    return Assemble(objects);
}

}  // namespace vdtest
