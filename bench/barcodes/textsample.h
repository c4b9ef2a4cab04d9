// Small text for the barcode bench: a label's lines of text at a few point
// sizes, as a PDF (Helvetica, rendered by the spooler) and as a 203 dpi
// grey PNG with smoothed edges (what a shipping system's label image holds);
// read back from a printed sheet with OCR and scored by characters wrong.
#pragma once

#include <string>
#include <vector>

namespace vdbench {

// The lines printed, in order; OCR must read them back.
const std::vector<std::string>& TextSampleLines();

// A PDF page of width x height points with the sample's lines at size
// points, starting left and top points from the page's left and top edges.
std::string MakeTextPdf(double width, double height, double left, double top, double size);

// Renders pdf at dpi to an 8-bit grey PNG at path with Ghostscript, text
// and graphics smoothed (4 bits of alpha). Returns "" or the error.
std::string RenderGreyPng(const std::string& pdf, int dpi, const std::string& path);

// Characters of the sample that OCR of the picture gets wrong: the edit
// distance between the lines read and the lines printed (spaces at line
// ends and empty lines ignored). The whole text's length when nothing is
// read.
int TextErrors(const std::string& picture);

// The number of characters in the sample's lines.
int TextLength();

}  // namespace vdbench
