// Test documents in PDF, written as PDF text: pages of drawing operators
// with an optional grey image, and hostile documents (forms that draw
// forms, thousands of pages).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vdtest {

struct PdfPage {
    double widthPt = 0;
    double heightPt = 0;
    std::string content;            // the page's operators; the image is /Im
    unsigned imageWidth = 0;        // a grey image (0: none)
    unsigned imageHeight = 0;
    std::vector<uint8_t> imagePixels;
};

// A page of drawing operators only.
PdfPage Drawing(double widthPt, double heightPt, const std::string& content);

// A PDF of these pages.
std::string MakePdf(const std::vector<PdfPage>& pages);

// One page whose content draws a form that draws the next form fan times,
// levels deep: fan^levels tiny fills, a page that never ends rendering;
// after plainPagesBefore pages of one small box each.
std::string NestedFormsPdf(int levels, int fan, int plainPagesBefore = 0);

}  // namespace vdtest
