// Test support: small documents as an application would print them: a
// one-page PDF of black rectangles (one bar, or a barcode's modules) and a
// grey PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vdtest {

// A PDF page of width x height points with a black rectangle whose top left
// corner lies x, top points from the page's left and top edges.
std::string MakeBarPdf(double width, double height, double x, double top, double barWidth, double barHeight);

// A rectangle in points: its top left corner x, top from the page's left
// and top edges, its width and height; its grey from 0 black to 1 white.
struct PdfRectangle {
    double x, top, width, height;
    double grey = 0;
};

// A PDF page of width x height points with filled rectangles.
std::string MakeRectanglesPdf(double width, double height, const std::vector<PdfRectangle>& rectangles);

// A grey PNG of width x height pixels (300 dpi), rows of grey levels.
std::string MakeGreyPng(int width, int height, const std::vector<uint8_t>& grey);

// A grey PNG of width x height pixels (300 dpi), white with black pixels
// from (x0, y0) to (x1, y1), ends excluded.
std::string MakeBarPng(int width, int height, int x0, int y0, int x1, int y1);

// The PNG png with its resolution set to dpi (a pHYs chunk after IHDR, any
// earlier one dropped); "" when png is no PNG.
std::string WithPngDensity(const std::string& png, int dpi);

}  // namespace vdtest
