// Reading of the paper size tools' command-line values: option names
// matched by prefix, numbers read as C conversions read them, name checks.
#pragma once

#include <cstddef>
#include <string_view>

// An argument names an option when it begins with the option's characters
// ("-width" is -w).
bool MatchesOption(std::string_view argument, std::string_view option);

// A value of 1 to maxLength bytes.
bool ValueLengthWithin(std::string_view value, size_t maxLength);

// The leading decimal integer of a text (0 when there is none); values
// beyond the range of long long stop at its ends.
long long ReadInteger(const char* text);

// The leading floating-point number of a text (0 when there is none).
double ReadDecimal(const char* text);

// A name for a label, queue or printer: not empty, and free of control
// characters, which would split or inject lines in the line-based files.
bool IsPrintableName(std::string_view text);

// A length in millimetres that must not be below 0: accepted when it is a
// finite number not below 0; a negative zero reads as 0.
bool ReadMillimetres(const char* text, double& millimetres);

// A size in millimetres: its whole-millimetre value must be 1 to maxWhole,
// its decimal value finite.
bool ReadLabelSize(const char* text, long long maxWhole, long long& whole, double& decimal);

// A count that must not be below 0 and must fit an int.
bool ReadCount(const char* text, int& value);
