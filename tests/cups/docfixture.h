// Test support: small documents with one black bar, as an application would
// print them: a one-page PDF and a grey PNG.
#pragma once

#include <string>

namespace vdtest {

// A PDF page of width x height points with a black rectangle whose top left
// corner lies x, top points from the page's left and top edges.
std::string MakeBarPdf(double width, double height, double x, double top, double barWidth, double barHeight);

// A grey PNG of width x height pixels (300 dpi), white with black pixels
// from (x0, y0) to (x1, y1), ends excluded.
std::string MakeBarPng(int width, int height, int x0, int y0, int x1, int y1);

}  // namespace vdtest
