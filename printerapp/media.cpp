// The model's media catalogue: ImagingArea and PaperDimension entries
// turned into PWG media with their printable areas.
#include "printerapp/media.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "jobdriver/jobsettings.h"
#include "printlang/media.h"
#include "printlang/printhead.h"

namespace {

// One data line of either file: the text before the colon, and the numbers after it in points. How
// many numbers there are is checked in ParseMedia, not here.
struct Entry {
    std::string key;
    std::vector<double> values;
};

// "key:<tab>n<tab>n..." lines; header lines ("*...", "#...") are skipped.
std::vector<Entry> ParseEntries(std::string_view text)
{
    std::vector<Entry> entries;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '*' || line[0] == '#')
            continue;
        size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            continue;
        Entry entry;
        entry.key = line.substr(0, colon);
        const char* p = line.c_str() + colon + 1;
        // strtod skips the tabs itself. Where it finds no number, end stays at p and the rest of
        // the line is dropped; without the break the loop would never advance.
        while (*p != '\0') {
            char* end = nullptr;
            double value = std::strtod(p, &end);
            if (end == p)
                break;
            entry.values.push_back(value);
            p = end;
        }
        entries.push_back(entry);
    }
    return entries;
}

// A point is 1/72 inch and an inch 2540 hundredths of a millimetre: 170 points are 5997.2, rounded
// to 5997.
int PointsToHmm(double points)
{
    return static_cast<int>(std::lround(points * 2540.0 / 72.0));
}

int PointsToDots(double points)
{
    return static_cast<int>(std::lround(points * kHeadDotsPerInch / 72.0));
}

// A keyword that is not in the built-in table, such as a custom label's, counts as die-cut.
bool IsBuiltInTape(std::string_view keyword)
{
    for (const MediaRecord& record : MediaTable) {
        if (keyword == record.szMediaName)
            return IsContinuousTape(&record);
    }
    return false;
}

// Hundredths of millimetres as "101.6" or "60".
std::string Millimetres(int hmm)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d.%02d", hmm / 100, hmm % 100);
    std::string out = text;
    // Stops at the decimal point at the latest, so zeros of the whole part stay: 10000 goes from
    // "100.00" to "100." and then "100".
    while (out.back() == '0')
        out.pop_back();
    if (out.back() == '.')
        out.pop_back();
    return out;
}

}  // namespace

std::string PwgMediaName(std::string_view keyword, int widthHmm, int lengthHmm)
{
    std::string name = "om_";
    for (char c : keyword) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        else
            name.push_back('-');
    }
    return name + "_" + Millimetres(widthHmm) + "x" + Millimetres(lengthHmm) + "mm";
}

// Joins the two files on their keys. The result keeps the order of the ImagingArea text; if
// PaperDimension repeats a key, its last line counts.
std::vector<Medium> ParseMedia(std::string_view imagingArea, std::string_view paperDimension)
{
    std::map<std::string, std::vector<double>> sizes;
    for (const Entry& entry : ParseEntries(paperDimension))
        sizes[entry.key] = entry.values;
    std::vector<Medium> media;
    for (const Entry& area : ParseEntries(imagingArea)) {
        auto size = sizes.find(area.key);
        // A medium needs four area edges and a width and length; without them it is left out
        // rather than listed with made-up sizes.
        if (area.values.size() < 4 || size == sizes.end() || size->second.size() < 2)
            continue;
        if (area.key.find('/') != std::string::npos || area.key.size() > 31)
            continue;
        Medium medium;
        medium.keyword = area.key;
        medium.tape = IsBuiltInTape(area.key);
        medium.widthHmm = PointsToHmm(size->second[0]);
        // A tape's length in PaperDimension is not its sheet length here: each tape gets the
        // longest piece, so its PWG name ends in "x152.4mm".
        medium.lengthHmm = medium.tape ? kTapeMaxLengthHmm : PointsToHmm(size->second[1]);
        medium.leftDots = PointsToDots(area.values[0]);
        medium.topDots = PointsToDots(area.values[1]);
        medium.leftHmm = PointsToHmm(area.values[0]);
        medium.topHmm = PointsToHmm(area.values[1]);
        // The third and fourth area values are edges measured from the sheet's left and top, so
        // the margin is what remains: width 170 less edge 165 leaves 5 points, 176 hundredths. An
        // edge beyond the sheet gives 0, not a negative margin.
        medium.rightHmm = std::max(0, PointsToHmm(size->second[0] - area.values[2]));
        medium.bottomHmm = std::max(0, PointsToHmm(size->second[1] - area.values[3]));
        medium.pwgName = PwgMediaName(medium.keyword, medium.widthHmm, medium.lengthHmm);
        media.push_back(medium);
    }
    return media;
}

int LoadModelMedia(const std::string& model, std::vector<Medium>& media)
{
    auto read = [](const std::string& path, std::string& text) {
        std::ifstream in(path);
        if (!in)
            return false;
        std::ostringstream out;
        out << in.rdbuf();
        text = out.str();
        return true;
    };
    const std::string inf = ModelRcPath(model);
    // Without a slash, rfind gives npos, and npos + 1 wraps to 0: dir is then empty and the files
    // are looked for in the current folder.
    const std::string dir = inf.substr(0, inf.rfind('/') + 1);
    std::string area, dimension;
    if (!read(dir + "ImagingArea", area) || !read(dir + "PaperDimension", dimension))
        return -1;
    // media is replaced only once both files were read. Texts that yield no medium also return -1,
    // but leave it empty.
    media = ParseMedia(area, dimension);
    return media.empty() ? -1 : 0;
}

// The result points into media, so it holds only while that vector is neither changed nor
// destroyed.
const Medium* FindJobMedium(const std::vector<Medium>& media, std::string_view pwgName, int widthHmm, int lengthHmm)
{
    for (const Medium& medium : media) {
        if (!pwgName.empty() && medium.pwgName == pwgName)
            return &medium;
    }
    if (widthHmm <= 0 || lengthHmm <= 0)
        return nullptr;
    // Die-cut labels go before tapes, since a label's length usually lies in the tape range too.
    // With a 5994 x 8001 label, a job of 6000 x 8000 gets the label; 6000 x 9000 misses it by 999
    // and goes on to the tapes.
    for (const Medium& medium : media) {
        if (!medium.tape && std::abs(medium.widthHmm - widthHmm) <= 100 && std::abs(medium.lengthHmm - lengthHmm) <= 100)
            return &medium;
    }
    // The shortest length gives way by 1 mm, to 1094; the longest does not, so 15241 fits no tape.
    for (const Medium& medium : media) {
        if (medium.tape && std::abs(medium.widthHmm - widthHmm) <= 100 && lengthHmm >= kTapeMinLengthHmm - 100 &&
            lengthHmm <= kTapeMaxLengthHmm)
            return &medium;
    }
    return nullptr;
}
