// Reading of the paper size tools' command-line values: option names
// matched by prefix, numbers read as C conversions read them, name checks.
#include "papertool/optionvalues.h"

#include <climits>
#include <cmath>
#include <cstdlib>

// Turns command-line text into checked values. ReadInteger and ReadDecimal take the leading number
// and ignore what follows it. ReadMillimetres, ReadLabelSize and ReadCount add range checks and
// write their outputs only when they return true. An argument shorter than the option does not
// match.
bool MatchesOption(std::string_view argument, std::string_view option)
{
    return argument.substr(0, option.size()) == option;
}

bool ValueLengthWithin(std::string_view value, size_t maxLength)
{
    return !value.empty() && value.size() <= maxLength;
}

long long ReadInteger(const char* text)
{
    return std::strtoll(text, nullptr, 10);
}

double ReadDecimal(const char* text)
{
    return std::strtod(text, nullptr);
}

bool IsPrintableName(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        // Where plain char is signed, UTF-8 bytes from 0x80 up would be negative and fail the test
        // below.
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

bool ReadMillimetres(const char* text, double& millimetres)
{
    double value = ReadDecimal(text);
    // strtod also accepts "nan", which is not below 0, so the finite test has to catch it.
    if (!std::isfinite(value) || value < 0)
        return false;
    millimetres = value + 0.0;  // -0 becomes 0
    return true;
}

bool ReadLabelSize(const char* text, long long maxWhole, long long& whole, double& decimal)
{
    // The text is read twice: "62.5" gives 62 and 62.5, while "0.9" is refused because its whole
    // part is 0.
    long long integer = ReadInteger(text);
    double value = ReadDecimal(text);
    if (integer < 1 || integer > maxWhole || !std::isfinite(value))
        return false;
    whole = integer;
    decimal = value;
    return true;
}

bool ReadCount(const char* text, int& value)
{
    long long integer = ReadInteger(text);
    if (integer < 0 || integer > INT_MAX)
        return false;
    value = static_cast<int>(integer);
    return true;
}
