// The rc file of a filter job in the black-box tests: every print setting at
// a plain value (continuous 102 mm tape, binary halftoning), some changed.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vdtest {

// The text of the model's section with the given items changed.
inline std::string FilterRcText(const std::map<std::string, std::string>& changes,
                                const std::string& model = "kx7620em")
{
    static const std::vector<std::pair<std::string, std::string>> kItems = {
        {"Copies", "1"}, {"CutLabel", "0"}, {"CutAtEnd", "OFF"}, {"Trimtape", "OFF"},
        {"Compress", "OFF"}, {"Vladst", "OFF"}, {"Brightness", "0"}, {"Contrast", "0"},
        {"Halftone", "BINARY"}, {"MirrorPrinting", "OFF"}, {"RotatePrinting", "OFF"},
        {"Peeler", "OFF"}, {"Quality", "SPEED"}, {"Resolution", "300"}, {"Feed", "0"},
        {"MediaSize", "102X1"}, {"Collate", "OFF"}};
    std::string rc = "[" + model + "]\n";
    for (const auto& [key, value] : kItems) {
        auto changed = changes.find(key);
        rc += key + "=" + (changed != changes.end() ? changed->second : value) + "\n";
    }
    return rc;
}

}  // namespace vdtest
