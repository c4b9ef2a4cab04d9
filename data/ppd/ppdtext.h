// The PPD of one printer model: its media, the driver's options and the
// CUPS filter line, built from the filter's media table and the settings items.
#pragma once

#include <string>
#include <string_view>

// Where the CUPS filter of the driver is found (CUPS' filter directory).
constexpr std::string_view kCupsFilterName = "rastertovandrelcups";

// The PPD text for model (lower-case letters and digits, as in
// /opt/vandrel/Quilby/<model>/); empty when the name is not of that form.
// Continuous tape has no label length: its pages are tapeLengthDots long, as
// in the model's paper information.
std::string BuildModelPpd(std::string_view model, int tapeLengthDots);

// Points (1/72 inch) from millimetres and from printer dots at 300 dpi.
double PointsFromMm(double mm);
double PointsFromDots(int dots);
