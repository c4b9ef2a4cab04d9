// The floors of the code, read from the #include lines of the source tree:
// which folder may include which (arrows point down only: programs, job
// drivers, job control, printer language, settings and files), and no
// include cycle among the project's headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/cli.h"

namespace fs = std::filesystem;

namespace {

// What a part of the tree may include: from names a folder ("filter/") or the
// start of file names ("printlang/labelrecord."); the most specific match
// applies. may lists the starts of the paths it may include.
struct FloorRule {
    std::string_view from;
    std::vector<std::string_view> may;
};

// The floors below the programs, and the folders of the product itself:
// everything a program, a test, a benchmark or a fuzz target may build on.
const std::vector<std::string_view> kBelowPrograms = {"jobdriver/", "filter/", "papertool/", "printlang/", "common/"};
const std::vector<std::string_view> kProduct = {"common/",   "printlang/", "filter/", "papertool/", "jobdriver/",
                                                "printconf/", "printerapp/", "tools/",  "data/"};

std::vector<std::string_view> With(std::initializer_list<std::string_view> own, const std::vector<std::string_view>& rest)
{
    std::vector<std::string_view> all(own);
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

const std::vector<FloorRule>& FloorRules()
{
    static const std::vector<FloorRule> rules = {
        // Settings and files: nothing of the others.
        {"common/", {"common/"}},
        // The printer language: settings and files, never job control.
        {"printlang/", {"printlang/", "common/"}},
        // The pieces the LPRng paper tool uses stand on their own, so that the
        // tool links the label record and nothing else of the printer language.
        {"printlang/labelrecord.", {"printlang/labelrecord.", "printlang/printhead.h", "common/"}},
        {"printlang/printhead.h", {}},
        // Job control: the filter drives the printer language.
        {"filter/", {"filter/", "printlang/", "common/"}},
        // The paper tools: the label record and the head's facts only.
        {"papertool/", {"papertool/", "printlang/labelrecord.h", "printlang/printhead.h", "common/"}},
        // Job drivers: job control and everything below it.
        {"jobdriver/", With({"jobdriver/"}, kBelowPrograms)},
        // Programs: each on the floors below, none on another program.
        {"printconf/", With({"printconf/"}, kBelowPrograms)},
        {"data/", With({"data/"}, kBelowPrograms)},
        {"tools/cupsfilter/", With({"tools/cupsfilter/"}, kBelowPrograms)},
        {"tools/vdlprfilter/", With({"tools/vdlprfilter/"}, kBelowPrograms)},
        {"tools/vdstreaminspect/", With({"tools/vdstreaminspect/"}, kBelowPrograms)},
        {"tools/", With({"tools/"}, kBelowPrograms)},
        // quilby draws the pictures of printed labels with the stream
        // inspector's reader.
        {"printerapp/", With({"printerapp/", "tools/vdstreaminspect/"}, kBelowPrograms)},
        // The harness the tests and benchmarks share knows nothing of either.
        {"testkit/", With({"testkit/"}, kProduct)},
        {"tests/", With({"tests/", "testkit/"}, kProduct)},
        {"bench/", With({"bench/", "testkit/"}, kProduct)},
        {"fuzz/", With({"fuzz/"}, kProduct)},
    };
    return rules;
}

bool StartsWith(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

// The rule for a file of the tree (path relative to the top), or nullptr when
// no rule covers it.
const FloorRule* RuleFor(std::string_view path)
{
    const FloorRule* best = nullptr;
    for (const FloorRule& rule : FloorRules()) {
        if (StartsWith(path, rule.from) && (best == nullptr || rule.from.size() > best->from.size()))
            best = &rule;
    }
    return best;
}

bool MayInclude(std::string_view path, std::string_view included)
{
    const FloorRule* rule = RuleFor(path);
    if (rule == nullptr)
        return false;
    return std::any_of(rule->may.begin(), rule->may.end(),
                       [&](std::string_view start) { return StartsWith(included, start); });
}

// Whether the start of an include names a folder of the tree that has a rule.
bool NamesProjectFolder(const std::string& included)
{
    const size_t slash = included.find('/');
    if (slash == std::string::npos)
        return false;
    const std::string folder = included.substr(0, slash + 1);
    return std::any_of(FloorRules().begin(), FloorRules().end(),
                       [&](const FloorRule& rule) { return StartsWith(rule.from, folder); });
}

struct Include {
    std::string file;      // the including file, relative to the top
    int line;
    std::string included;  // the included file, relative to the top
    bool exists;           // whether the included file is in the tree
};

std::string Where(const Include& include)
{
    return include.file + ":" + std::to_string(include.line);
}

bool IsSource(const fs::path& path)
{
    static const std::set<std::string> kExtensions = {".h", ".hpp", ".c", ".cc", ".cpp"};
    return kExtensions.count(path.extension().string()) == 1;
}

bool IsHeader(const std::string& path)
{
    return fs::path(path).extension() == ".h" || fs::path(path).extension() == ".hpp";
}

// The name of an #include line and whether it is quoted; false for any other
// line.
bool ParseInclude(std::string_view line, std::string& name, bool& quoted)
{
    auto skipBlanks = [&line] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
    };
    skipBlanks();
    if (!StartsWith(line, "#"))
        return false;
    line.remove_prefix(1);
    skipBlanks();
    if (!StartsWith(line, "include"))
        return false;
    line.remove_prefix(7);
    skipBlanks();
    if (line.empty() || (line.front() != '"' && line.front() != '<'))
        return false;
    quoted = line.front() == '"';
    const size_t end = line.find(quoted ? '"' : '>', 1);
    if (end == std::string_view::npos)
        return false;
    name = std::string(line.substr(1, end - 1));
    return true;
}

// Every include of the project's own files in the folders that have a rule.
// A quoted name without a folder is the file beside the includer.
std::vector<Include> ReadIncludes(const fs::path& top)
{
    std::set<std::string> folders;
    for (const FloorRule& rule : FloorRules())
        folders.insert(std::string(rule.from.substr(0, rule.from.find('/'))));

    std::vector<Include> includes;
    for (const std::string& folder : folders) {
        if (!fs::is_directory(top / folder))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(top / folder)) {
            if (!entry.is_regular_file() || !IsSource(entry.path()))
                continue;
            const std::string file = fs::relative(entry.path(), top).generic_string();
            std::ifstream in(entry.path());
            std::string text;
            int line = 0;
            while (std::getline(in, text)) {
                ++line;
                std::string included;
                bool quoted = false;
                if (!ParseInclude(text, included, quoted))
                    continue;
                if (included.find('/') == std::string::npos) {
                    if (!quoted)
                        continue;
                    included = (fs::path(file).parent_path() / included).generic_string();
                } else if (!NamesProjectFolder(included)) {
                    // A system or library header; a quoted one that is no file
                    // of the tree is reported below.
                    if (!quoted || fs::exists(fs::path(entry.path()).parent_path() / included))
                        continue;
                }
                includes.push_back({file, line, included, fs::is_regular_file(top / included)});
            }
        }
    }
    std::sort(includes.begin(), includes.end(), [](const Include& a, const Include& b) {
        return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
    return includes;
}

std::string MayText(std::string_view path)
{
    const FloorRule* rule = RuleFor(path);
    if (rule == nullptr)
        return "nothing (no rule)";
    if (rule->may.empty())
        return "nothing of the project";
    std::string text;
    for (std::string_view start : rule->may)
        text += (text.empty() ? "" : ", ") + std::string(start);
    return text;
}

struct FloorCase {
    const char* file;
    const char* included;
    bool allowed;
    const char* breaks;  // what an answer other than allowed would let through or stop
};

TEST(IncludeFloors, TheRulesSayWhatTheFloorsSay)
{
    const FloorCase cases[] = {
        {"common/rcfile.cpp", "printlang/media.h", false, "settings and files reach up into the printer language"},
        {"common/paths.cpp", "filter/workfiles.h", false, "settings and files reach up into job control"},
        {"printlang/commands.cpp", "filter/workfiles.h", false, "the printer language takes job control's file names"},
        {"printlang/raster.h", "filter/filterjob.h", false, "the printer language takes the filter's job"},
        {"printlang/raster.h", "common/paths.h", true, "the printer language loses settings and files"},
        {"printlang/labelrecord.cpp", "printlang/media.h", false, "the paper tool's label record pulls in the media tables"},
        {"filter/sheet.cpp", "printlang/raster.h", true, "job control cannot drive the printer language"},
        {"filter/sheet.cpp", "jobdriver/jobdir.h", false, "job control reaches up into a job driver"},
        {"papertool/lprtool.cpp", "printlang/labelrecord.h", true, "the paper tool loses its label record"},
        {"papertool/lprtool.cpp", "printlang/raster.h", false, "the paper tool takes more of the printer language than the label record"},
        {"papertool/ppdedit.cpp", "filter/settings.h", false, "the paper tool takes the filter's job control"},
        {"jobdriver/jobsettings.cpp", "filter/settings.h", true, "a job driver cannot load a job's settings"},
        {"jobdriver/printerchild.cpp", "printerapp/job.h", false, "a job driver reaches up into a program"},
        {"tools/vdlprfilter/lprjob.cpp", "tools/cupsfilter/cupsjob.h", false, "one program builds on another"},
        {"printerapp/labelpictures.cpp", "tools/vdstreaminspect/streamparse.h", true, "quilby cannot read the printed stream"},
        {"printerapp/job.cpp", "tools/cupsfilter/cupsjob.h", false, "quilby builds on the CUPS filter"},
        {"testkit/cli.cpp", "tests/support/install.h", false, "the shared harness depends on the tests"},
        {"bench/kernels.cpp", "tests/support/filter_fixtures.h", false, "a benchmark takes a test's header"},
        {"bench/cups/cups_speed.cpp", "testkit/cupsdharness.h", true, "a benchmark cannot use the shared harness"},
        {"printerapp/job.cpp", "testkit/cli.h", false, "the product builds on the test harness"},
    };
    for (const FloorCase& c : cases)
        EXPECT_EQ(MayInclude(c.file, c.included), c.allowed) << c.file << " including " << c.included << ": " << c.breaks;
}

TEST(IncludeFloors, EveryIncludeOfTheTreeKeepsToTheFloors)
{
    const fs::path top = vdtest::kSourceDir;
    const std::vector<Include> includes = ReadIncludes(top);
    // The tree is read: the printer language's raster encoder includes its records.
    ASSERT_TRUE(std::any_of(includes.begin(), includes.end(), [](const Include& include) {
        return include.file == "printlang/raster.h" && include.included == "printlang/records.h";
    }));
    for (const Include& include : includes) {
        if (!include.exists)
            ADD_FAILURE() << Where(include) << ": includes " << include.included << ", which is no file of the tree";
        if (!MayInclude(include.file, include.included))
            ADD_FAILURE() << Where(include) << ": includes " << include.included << "; " << include.file
                          << " may include only " << MayText(include.file);
    }
}

TEST(IncludeFloors, TheProjectsHeadersIncludeEachOtherInNoCycle)
{
    const fs::path top = vdtest::kSourceDir;
    std::map<std::string, std::vector<std::string>> graph;
    for (const Include& include : ReadIncludes(top)) {
        if (IsHeader(include.file) && include.exists && IsHeader(include.included))
            graph[include.file].push_back(include.included);
    }
    ASSERT_FALSE(graph.empty());

    // Depth first; a header met again while it is on the path closes a cycle.
    enum class Mark { kNew, kOnPath, kDone };
    std::map<std::string, Mark> marks;
    std::vector<std::string> path;
    std::vector<std::string> cycles;
    auto visit = [&](auto& self, const std::string& header) -> void {
        marks[header] = Mark::kOnPath;
        path.push_back(header);
        for (const std::string& next : graph[header]) {
            if (marks[next] == Mark::kOnPath) {
                std::string cycle;
                for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it)
                    cycle += *it + " -> ";
                cycles.push_back(cycle + next);
            } else if (marks[next] == Mark::kNew) {
                self(self, next);
            }
        }
        path.pop_back();
        marks[header] = Mark::kDone;
    };
    std::vector<std::string> headers;
    for (const auto& [header, included] : graph)
        headers.push_back(header);
    for (const std::string& header : headers) {
        if (marks[header] == Mark::kNew)
            visit(visit, header);
    }
    for (const std::string& cycle : cycles)
        ADD_FAILURE() << "include cycle: " << cycle;
}

}  // namespace
