// English labels of the vendor options and the models' media for PAPPL's
// web pages, added as a strings resource.
#include "printerapp/webstrings.h"

#include <cstdio>
#include <set>

#include "printerapp/models.h"
#include "printerapp/options.h"

namespace {

// Builds the text of a strings resource that maps PAPPL keywords to readable labels. AddWebStrings
// gathers the media of the models, WebStrings turns them and the vendor options into quoted key
// and label lines, and the result is registered with the system under the language en.
std::string Millimetres(int hmm)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", hmm / 100.0);
    std::string value = text;
    // The two decimals guarantee a point, which stops the loop: 25.40 becomes 25.4, while 30.00
    // becomes "30." and then loses its point below.
    while (value.back() == '0')
        value.pop_back();
    if (value.back() == '.')
        value.pop_back();
    return value;
}

std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string MediumLabel(const Medium& medium)
{
    if (medium.tape)
        return medium.keyword + ": tape " + Millimetres(medium.widthHmm) + " mm wide";
    return medium.keyword + ": label " + Millimetres(medium.widthHmm) + " x " + Millimetres(medium.lengthHmm) + " mm";
}

}  // namespace

std::string WebStrings(const std::vector<Medium>& media)
{
    std::string strings;
    // The vendor options read as the PPD's options do.
    for (const VendorOption& vendor : VendorOptions()) {
        std::string label = vendor.option.pszTranslation;
        std::string unit = vendor.option.pszUnit;
        // A unit of spaces alone gives npos here, so all of it is erased and the label gets no
        // empty brackets.
        unit.erase(0, unit.find_first_not_of(' '));
        if (!unit.empty())
            label += " (" + unit + ")";
        strings += Quoted(vendor.ippName) + " = " + Quoted(label) + ";\n";
    }
    std::set<std::string> seen;
    for (const Medium& medium : media) {
        // Models can share a medium; the first label for a name wins, so its key appears once.
        if (seen.insert(medium.pwgName).second)
            strings += Quoted("media." + medium.pwgName) + " = " + Quoted(MediumLabel(medium)) + ";\n";
    }
    return strings;
}

void AddWebStrings(pappl_system_t* system)
{
    static std::string strings;  // PAPPL keeps a pointer to the text
    std::vector<Medium> all;
    for (const ModelDriver& model : ModelDrivers()) {
        std::vector<Medium> media;
        // A model whose media fail to load adds no labels, and the loop goes on with the next.
        if (LoadModelMedia(model.name, media) == 0)
            all.insert(all.end(), media.begin(), media.end());
    }
    strings = WebStrings(all);
    papplSystemAddStringsData(system, "/quilby/en.strings", "en", strings.c_str());
}
