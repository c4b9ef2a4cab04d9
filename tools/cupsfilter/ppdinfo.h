// The few PPD entries the CUPS filter needs: the model, the media with their
// printable areas and sheet sizes, option defaults and the margin constraints.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

struct PpdPageSize {
    std::string keyword;        // a media keyword or a custom label's spec id
    bool isChoice = false;      // listed as a PageSize choice
    bool hasArea = false;
    double area[4] = {};        // ImageableArea: left, bottom, right, top in points
    bool hasDimension = false;
    double dimension[2] = {};   // PaperDimension: width, length in points
};

struct PpdInfo {
    std::string model;                                           // *VdModelName
    std::vector<PpdPageSize> pageSizes;                          // in PPD order
    std::map<std::string, std::string, std::less<>> defaults;    // *Default<option>: choice
    // "*UIConstraints: *VdMargin m *PageSize k" (either order): pairs m, k.
    std::vector<std::pair<std::string, std::string>> marginConstraints;

    const PpdPageSize* FindPageSize(std::string_view keyword) const;
    std::string_view DefaultOf(std::string_view option) const;
    bool MarginForbidden(std::string_view margin, std::string_view pageSize) const;
};

// Takes what the filter needs from one PPD line (a trailing carriage return
// is ignored); other lines change nothing.
void ReadPpdLine(std::string_view line, PpdInfo& info);

// Reads the PPD at path. Returns 0, or -1 with errno when it cannot be read.
int ReadPpdInfo(const char* path, PpdInfo& info);
