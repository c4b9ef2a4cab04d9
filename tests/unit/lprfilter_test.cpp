// Tests of the LPRng input filter's decisions: the model from the program
// name, the kind of job, and the page size from the model's files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/params.h"
#include "testkit/cli.h"
#include "tools/vdlprfilter/lprjob.h"

using namespace vdlpr;

namespace {

struct ProgramNameCase {
    const char* name;
    const char* programPath;
    const char* model;
};

TEST(LprFilterTest, ModelComesFromTheNumberInTheProgramsOwnName)
{
    // The model table's order decides, not the place in the name: 7620 stands first in
    // vdlprfilter_7620_7310, yet kx7310e is expected. The digits alone are enough to give the full
    // model name, so lpr6130 becomes kx6130m.
    const ProgramNameCase cases[] = {
        {"per-model name", "vdlprfilter_kx7620em", "kx7620em"},
        {"full path: the directory does not count", "/opt/vandrel/Quilby/kx7310e/lpd/vdlprfilter_kx6020", "kx6020"},
        {"model number only in the directory", "/opt/vandrel/Quilby/kx7620em/lpd/vdlprfilter", ""},
        {"two numbers: the first of the model table wins", "vdlprfilter_7620_7310", "kx7310e"},
        {"last model of the table", "lpr6130", "kx6130m"},
        {"no model number", "vdlprfilter", ""},
    };
    for (const ProgramNameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ModelFromProgramName(c.programPath), c.model);
    }
}

struct JobKindCase {
    const char* name;
    std::string head;
    JobKind kind;
};

TEST(LprFilterTest, JobKindIsToldByTheFirstBytes)
{
    const JobKindCase cases[] = {
        {"PostScript", "%!PS-Adobe-3.0\n", JobKind::kPostScript},
        {"bare PostScript magic", "%!", JobKind::kPostScript},
        {"PDF", "%PDF-1.7\n", JobKind::kPdf},
        {"PostScript after Ctrl-D", "\x04%!PS", JobKind::kPostScript},
        {"plain text", "Hello printer\n", JobKind::kUnknown},
        {"PDF magic not at the start", " %PDF-1.4", JobKind::kUnknown},
        {"empty job", "", JobKind::kUnknown},
        {"truncated PDF magic", "%PDF", JobKind::kUnknown},
    };
    for (const JobKindCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A view of the case's own bytes, without a copy. The empty job gives a span of size 0, so
        // DetectJobKind has to check the size before it reads a byte.
        std::span<const uint8_t> head(reinterpret_cast<const uint8_t*>(c.head.data()), c.head.size());
        EXPECT_EQ(DetectJobKind(head), c.kind);
    }
}

// Runs with VD_SYSROOT pointing at a private root for the lifetime of the object.
class SysrootScope {
public:
    // The final 1 replaces a value already set; setenv copies the text, so root need not outlive
    // this object.
    explicit SysrootScope(const std::string& root) { setenv("VD_SYSROOT", root.c_str(), 1); }
    ~SysrootScope() { unsetenv("VD_SYSROOT"); }
};

struct PageSizeCase {
    const char* name;
    const char* mediaSize;
    // What FindPageSize returns; with a result other than 0 both sizes are expected to be 0.
    int result;
    int width;
    int length;
};

TEST(LprFilterTest, PageSizeIsTheMediumsLineInThePaperInformation)
{
    vdtest::TempRoot root;
    const std::string inf = root / "opt/vandrel/Quilby/kx7620em/inf/";
    // Behind the colon stand the width and the length in dots, split by tabs. The 50x30 line has a
    // width only: the result is 6 and not even the 554 is handed out.
    vdtest::WriteFile(inf + "paperinfkx7620emqb1",
                      "102x152/102mm x 152mm:\t1164\t1728\n"
                      "60x80/60mm x 80mm:\t673\t873\n"
                      "VdL0C3C05070000/Test Label 1:\t673\t555\n"
                      "50x30/50mm x 30mm:\t554\n");
    vdtest::WriteFile(inf + "vdkx7620emfunc", "[CustomTape]\nVdL0C3C05070000/Test Label 1\n");
    // Header lines only, so no page size can come from these two files.
    vdtest::WriteFile(inf + "ImagingArea", "*header\n");
    vdtest::WriteFile(inf + "PaperDimension", "*header\n");
    SysrootScope sysroot(root.Path());

    const PageSizeCase cases[] = {
        {"listed label", "102x152", 0, 1164, 1728},
        {"another listed label", "60x80", 0, 673, 873},
        {"custom label by its spec id", "VdL0C3C05070000", 0, 673, 555},
        {"medium without its line", "40x40", 7, 0, 0},
        {"line without a length", "50x30", 6, 0, 0},
    };
    for (const PageSizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The rc file names the medium to look up and is all that changes on disk between cases,
        // so it must be read again on every call.
        vdtest::WriteFile(inf + "vdkx7620emrc", std::string("[kx7620em]\nMediaSize=") + c.mediaSize + "\n");
        // New for each case, so sizes found by an earlier case cannot show up in one that fails.
        PageSize size;
        EXPECT_EQ(FindPageSize("kx7620em", size), c.result);
        EXPECT_EQ(size.widthDots, c.width);
        EXPECT_EQ(size.lengthDots, c.length);
    }
}

TEST(LprFilterTest, MissingRcFileIsReportedAsUnopenable)
{
    // Nothing is written under this root. Result 1 keeps an rc file that cannot be opened apart
    // from 6 and 7, which concern the medium's line.
    vdtest::TempRoot root;
    SysrootScope sysroot(root.Path());
    PageSize size;
    EXPECT_EQ(FindPageSize("kx7620em", size), 1);
}

}  // namespace
