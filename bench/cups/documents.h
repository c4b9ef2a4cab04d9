// The speed bench's documents, as an application would print them on a
// 4 x 6 in (102 x 152 mm) label: shipping labels as PDF pages of text, frames
// and barcode bars, a grey photograph as PNG, and plain text.
#pragma once

#include <string>

namespace vdbench {

// A PDF of pages shipping labels of 288 x 432 points, each with its number.
std::string MakeLabelsPdf(int pages);

// A grey 1200 x 1800 PNG at 300 dpi: smooth shades with fine detail.
std::string MakePhotoPng();

// lines of plain text, each longer than a 4 in line at 10 characters per
// inch, so that each takes two lines on the label.
std::string MakeText(int lines);

}  // namespace vdbench
