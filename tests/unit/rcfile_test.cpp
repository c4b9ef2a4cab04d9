// Tests of the settings files: the line reader, the rc file and the
// definition file read into the settings record, the custom label list, and
// the rewrite of the rc file that never loses the old settings.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/params.h"
#include "common/rcfile.h"
#include "jobdriver/jobsettings.h"
#include "testkit/cli.h"

using namespace vdtest;

namespace {

// googletest builds a new fixture for each TEST_F, so a test starts with a fresh record, an empty
// label list and its own directory. Within one test nothing is reset: a test that loads several
// files in a loop assigns RcInfo{} to settings_ before each load.
class SettingsFiles : public testing::Test {
protected:
    RcInfo settings_;

    ParamItem& Item(int index) { return settings_.items[index]; }

    // Loads content as an rc file; returns the result, the message in err.
    int LoadRc(const std::string& content, std::string* err = nullptr)
    {
        WriteFile(rcPath, content);
        // googletest permits one stderr capture at a time, so GetCapturedStderr below must run
        // before the next load or save starts another. The captured text must be empty because the
        // message travels in the returned Status.
        testing::internal::CaptureStderr();
        const Status result = LoadRcFile(rcPath.c_str(), &settings_);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the reader says nothing itself";
        if (err != nullptr)
            *err = result.message;
        return result.code;
    }

    int LoadFunc(const std::string& content)
    {
        WriteFile(funcPath, content);
        return LoadFuncFile(funcPath.c_str(), &settings_, tapes).code;
    }

    // The rc file must already exist, since SaveRcFile returns 1 when there is none to back up;
    // tests write at least an empty one first. Unlike in LoadRc, err may not be null.
    int Save(std::string* err)
    {
        testing::internal::CaptureStderr();
        const Status result = SaveRcFile(rcPath.c_str(), &settings_, tapes);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the writer says nothing itself";
        *err = result.message;
        return result.code;
    }

    // Members are initialised in declaration order, so root has to stand before the two paths
    // built from it.
    TempRoot root;
    const std::string rcPath = root / "vdkx7620emrc";
    const std::string funcPath = root / "vdkx7620emfunc";
    // LoadFunc fills the list and Save reads it: when MediaSize has nSelect -1, nCustomSelect
    // picks the entry whose spec id is written as the value.
    CustomTapeList tapes;
};

TEST_F(SettingsFiles, ReadLineSplitsLongLinesDropsTheLineFeedAndKeepsCarriageReturns)
{
    // Longer than one buffer: the 1500 characters come back as 1023, which leaves room for the
    // terminator, and the remaining 477.
    const std::string longLine(1500, 'a');
    WriteFile(rcPath, "first\r\n" + longLine + "\n\nlast without feed");
    FILE* file = std::fopen(rcPath.c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::vector<std::string> lines;
    char buffer[kLineSize];
    while (ReadLine(buffer, kLineSize, file))
        lines.push_back(buffer);
    std::fclose(file);
    // The feed after the 477-character rest is consumed with it, so the one empty string stands
    // for the blank line that follows, not for the split.
    const std::vector<std::string> expected = {
        "first\r", std::string(1023, 'a'), std::string(477, 'a'), "", "last without feed",
    };
    EXPECT_EQ(lines, expected);
}

TEST(RemoveBlanks, RemovesEverySpaceAndTabWherever)
{
    // Only spaces and tabs go. A carriage return inside the text stays where it is.
    const struct {
        const char* line;
        const char* expected;
    } cases[] = {
        {" Copies \t=  3 ", "Copies=3"},
        {"[ kx 7620em ]", "[kx7620em]"},
        {"\t \t", ""},
        {"", ""},
        {"Test\rLabel", "Test\rLabel"},
    };
    for (const auto& c : cases) {
        std::string line = c.line;
        // The text is shortened in place while the std::string keeps its old length, so the result
        // is compared as a C string up to the new terminator.
        RemoveBlanks(line.data());
        EXPECT_STREQ(line.c_str(), c.expected) << '"' << c.line << '"';
    }
}

struct RcSectionCase {
    const char* what;
    const char* content;
    int result;
    const char* printerName;  // szPrinterName afterwards
};

TEST_F(SettingsFiles, LoadRcFileAcceptsExactlyOneWellFormedSectionFirst)
{
    // 31 characters is the longest name accepted; 32 gives code 5 and leaves the old name in
    // place. The table holds pointers into these strings, so they must outlive it.
    const std::string name31(31, 'n');
    const std::string name31Line = std::string("[").append(name31).append("]\n");
    const std::string name32Line = std::string("[").append(32, 'n').append("]\n");
    // With two sections the first line stores kx7620em, the second ends the load with 5, and the
    // first name stays. A file with neither section nor settings is no error and changes nothing.
    const RcSectionCase cases[] = {
        {"section then settings", "# settings\n\n[ kx7620em ]\nCopies=2\n", 0, "kx7620em"},
        {"name up to the end of the line", "[kx7620em\n", 0, "kx7620em"},
        {"31-character name", name31Line.c_str(), 0, name31.c_str()},
        {"32-character name", name32Line.c_str(), 5, "before"},
        {"setting before the section", "Copies=2\n[kx7620em]\n", 5, "before"},
        {"second section", "[kx7620em]\n[kx7310e]\n", 5, "kx7620em"},
        {"bracket alone", "[\n", 5, "before"},
        {"empty brackets", "[ ]\n", 5, "before"},
        {"no section at all", "# only a comment\n", 0, "before"},
    };
    for (const auto& c : cases) {
        settings_ = RcInfo{};
        // The marker tells a name that was left alone from one that was cleared or overwritten.
        std::strcpy(settings_.szPrinterName, "before");
        std::string err;
        EXPECT_EQ(LoadRc(c.content, &err), c.result) << c.what;
        EXPECT_STREQ(settings_.szPrinterName, c.printerName) << c.what;
        EXPECT_EQ(err, c.result == 5 ? "Error: invalid printer name at rc-file !!\n" : "") << c.what;
    }
}

TEST_F(SettingsFiles, SettingsReadBeforeAMalformedLineStay)
{
    // Nothing is rolled back: Copies=4 is stored, [again] ends the load with 5, and Copies=9 is
    // not reached. A caller that gets 5 holds a partly filled record.
    EXPECT_EQ(LoadRc("[kx7620em]\nCopies=4\n[again]\nCopies=9\n"), 5);
    EXPECT_EQ(Item(kParamCopies).nValue, 4);
}

struct RcValueCase {
    const char* what;
    const char* lines;  // after the section line
    int index;
    int16_t expected;  // nValue of a numerical item, nSelect of the others
};

TEST_F(SettingsFiles, LoadRcFileReadsNumbersAndKeywordsOfEachItem)
{
    // Numbers are cut to 16 bits without a range check: 70000 - 65536 = 4464. Keywords must match
    // exactly, so "on", or ON followed by a carriage return, matches nothing and leaves nSelect as
    // it was: 1 from the line before in the first case, the initial 0 in the second.
    const RcValueCase cases[] = {
        {"blanks around the equals sign", "Copies  =  3\n", kParamCopies, 3},
        {"low 16 bits of a large number", "Copies=70000\n", kParamCopies, 4464},
        {"text that is no number", "Brightness=abc\n", kParamBrightness, 0},
        {"signed number without range check", "Feed=-25\n", kParamFeed, -25},
        {"keyword", "Halftone=DITHER\n", kParamHalftone, 2},
        {"small letters keep the previous setting", "CutAtEnd=ON\nCutAtEnd=on\n", kParamCutAtEnd, 1},
        {"carriage return keeps the previous setting", "Peeler=ON\r\n", kParamPeeler, 0},
        {"later line wins", "Collate=ON\nCollate=OFF\n", kParamCollate, 0},
        {"language lines are skipped", "Language=canada\n", kParamLanguage, 0},
        {"resolution lines are skipped", "Resolution=600\n", kParamResolution, 0},
        {"capital X media", "MediaSize=58X1\n", kParamMediaSize, 20},
        {"unknown key", "Colour=ON\nNoEquals\n", kParamMirror, 0},
    };
    for (const auto& c : cases) {
        settings_ = RcInfo{};
        ASSERT_EQ(LoadRc(std::string("[kx7620em]\n") + c.lines), 0) << c.what;
        const ParamItem& item = Item(c.index);
        // Numbers are kept in nValue, keywords as an index in nSelect, so DITHER gives 2, its
        // place in the list of halftones.
        const int16_t actual = GetParamType(c.index, &settings_) == kTypeNumerical ? item.nValue : item.nSelect;
        EXPECT_EQ(actual, c.expected) << c.what;
        EXPECT_STREQ(settings_.szCustomMedia, "") << c.what;
    }
}

TEST_F(SettingsFiles, AMediaSizeThatIsNoListedSizeIsKeptAsCustomMediaKey)
{
    // nSelect -1 means that no listed size is chosen. The comparison is case-sensitive: 58X1 is
    // the listed size 20, while 58x1 ends up as a custom key. An empty value also gives -1, with
    // an empty key.
    const struct {
        const char* value;
        int16_t select;
        const char* customMedia;
    } cases[] = {
        {"VdL0C0123456789", -1, "VdL0C0123456789"},
        {"58x1", -1, "58x1"},
        {"", -1, ""},
    };
    for (const auto& c : cases) {
        settings_ = RcInfo{};
        ASSERT_EQ(LoadRc(std::string("[kx7620em]\nMediaSize=") + c.value + "\n"), 0);
        EXPECT_EQ(Item(kParamMediaSize).nSelect, c.select) << c.value;
        EXPECT_STREQ(settings_.szCustomMedia, c.customMedia) << c.value;
    }
}

TEST_F(SettingsFiles, AMediaSizeTooLongForTheCustomMediaKeyIsIgnored)
{
    // The long line has 610 characters, below the 1023 that ReadLine takes at once, so it is the
    // length of the value that rules it out. The earlier 102x50, index 1, must survive.
    ASSERT_EQ(LoadRc("[kx7620em]\nMediaSize=102x50\nMediaSize=" + std::string(600, 'V') + "\n"), 0);
    EXPECT_EQ(Item(kParamMediaSize).nSelect, 1);
    EXPECT_STREQ(settings_.szCustomMedia, "");
}

TEST_F(SettingsFiles, AnRcFileThatCannotBeOpenedOrReadIsReportedWithItsPath)
{
    const std::string missing = root / "missing";
    const Status gone = LoadRcFile(missing.c_str(), &settings_);
    EXPECT_EQ(gone.code, 1);
    EXPECT_EQ(gone.message, "Error: " + missing + " :cannot open file !!\n");

    // A directory opens but cannot be read: no settings must pass for read.
    const Status unreadable = LoadRcFile(root.Path().c_str(), &settings_);
    // On Linux fopen succeeds for a directory in read mode and only the first read fails, so a
    // check of the open alone would return 0 with an untouched record.
    EXPECT_EQ(unreadable.code, 1);
    EXPECT_EQ(unreadable.message, "Error: " + root.Path() + " :cannot open file !!\n");
}

// A definition file showing the allowed-value lists, the ranges and the
// section rules.
constexpr const char* kDefinition =
    "Peeler={OFF,ON}\n"
    "[SelectionItem]\n"
    "CutAtEnd={OFF,ON}\n"
    "Trimtape={OFF,ON\n"
    "MirrorPrinting={OFF},ON\n"
    "Halftone = { ERROR , DITHER }\n"
    "MediaSize={102x152,102x50,nosuch}\n"
    "Brightness={\"10~-10\"}\n"
    "Contrast={\"-10~10\"}junk\n"
    "Feed={5~9}\n"
    "CutLabel={\"0~70000\"}\n"
    "Resolution={300}\n"
    "# Quality={SPEED}\n"
    "[Other]\n"
    "RotatePrinting={OFF,ON}\n"
    "[SelectionItem]\n"
    "Collate={ON}\n";

TEST_F(SettingsFiles, LoadFuncFileAllowsListedValuesAndReadsRangesInsideItsSection)
{
    ASSERT_EQ(LoadFunc(kDefinition), 0);
    // nEnable[i] belongs to the i-th value of the item's own list, not to its place in the file:
    // Halftone={ERROR,DITHER} gives 1, 0, 1 because DITHER has index 2. A value counts only when a
    // comma or a closing brace ends it, so the ON of Trimtape is left out.
    const struct {
        const char* what;
        int index;
        std::vector<int16_t> flags;  // the first flags of the item
    } allowed[] = {
        {"both listed values", kParamCutAtEnd, {1, 1}},
        {"last value without closing brace", kParamTrimtape, {1, 0}},
        {"list ends at its closing brace", kParamMirror, {1, 0}},
        {"blanks removed inside the list", kParamHalftone, {1, 0, 1}},
        {"only listed sizes", kParamMediaSize, {1, 1, 0, 0}},
        {"line before any section", kParamPeeler, {0, 0}},
        {"line in another section", kParamRotate, {0, 0}},
        {"section opened again", kParamCollate, {0, 1}},
        {"comment line", kParamQuality, {0, 0}},
        {"fixed item", kParamResolution, {0}},
    };
    for (const auto& a : allowed) {
        for (size_t i = 0; i < a.flags.size(); ++i)
            EXPECT_EQ(Item(a.index).nEnable[i], a.flags[i]) << a.what << ", value " << i;
    }
    // The two numbers may come in either order and are sorted into nMin and nMax. A number beyond
    // 16 bits stops at the limit here, whereas the rc file wraps it: 70000 becomes 32767 as a
    // range end but 4464 as a setting. Without quotes nothing is read and both stay 0.
    const struct {
        const char* what;
        int index;
        int16_t min;
        int16_t max;
    } ranges[] = {
        {"larger number first", kParamBrightness, -10, 10},
        {"text after the closing quote", kParamContrast, -10, 10},
        {"range without quotes", kParamFeed, 0, 0},
        {"beyond 16 bits", kParamCutLabel, 0, 32767},
        {"no line", kParamCopies, 0, 0},
    };
    for (const auto& r : ranges) {
        EXPECT_EQ(Item(r.index).nMin, r.min) << r.what;
        EXPECT_EQ(Item(r.index).nMax, r.max) << r.what;
    }
}

TEST_F(SettingsFiles, LoadFuncFileThatCannotBeOpenedIsReportedWithItsPath)
{
    const std::string missing = root / "nofunc";
    const Status loaded = LoadFuncFile(missing.c_str(), &settings_, tapes);
    EXPECT_EQ(loaded.code, 1);
    EXPECT_EQ(loaded.message, "Error: " + missing + " :cannot open file !!\n");
}

// name and specId are null when yields is false, and the test does not read them then.
struct TapeLineCase {
    const char* what;
    const char* line;
    bool yields;
    const char* name;
    const char* specId;
};

TEST(ParseCustomTapeLine, TakesTheNameLengthFromTheSpecId)
{
    // A spec id has 15 characters: VdL, two hexadecimal digits for the length of the name, and ten
    // more. A slash and the name follow. 0C is 12 and takes "Test Label 1" whole; 0B is 11 and
    // drops the final 1; 20 is 32, so the shorter text is taken to the end of the line. 63 is 99,
    // the largest length accepted; 64 is 100 and is refused.
    const TapeLineCase cases[] = {
        {"name with blanks", "VdL0C0123456789/Test Label 1", true, "Test Label 1", "VdL0C0123456789"},
        {"length digits decide", "VdL0B0123456789/Test Label 1", true, "Test Label ", "VdL0B0123456789"},
        {"lower-case hex digits", "VdL0a0123456789/abcdefghijkl", true, "abcdefghij", "VdL0a0123456789"},
        {"line ends before the length", "VdL200123456789/short", true, "short", "VdL200123456789"},
        {"text before the spec id", "# VdL02ABCDEFGHIJ/xy", true, "xy", "VdL02ABCDEFGHIJ"},
        {"length 99", "VdL63ABCDEFGHIJ/x", true, "x", "VdL63ABCDEFGHIJ"},
        {"length 100 or more", "VdL64ABCDEFGHIJ/x", false, nullptr, nullptr},
        {"no hexadecimal length", "VdLZZABCDEFGHIJ/x", false, nullptr, nullptr},
        {"one length digit", "VdL5", false, nullptr, nullptr},
        {"no slash after the spec id", "VdL02ABCDEFGHIJx/y", false, nullptr, nullptr},
        {"line ends at the spec id", "VdL02ABCDEFGHIJ", false, nullptr, nullptr},
        {"no mark", "vdl0C0123456789/Test Label 1", false, nullptr, nullptr},
        {"empty line", "", false, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        char name[kTapeNameBufferSize] = "none";
        char specId[kSpecIdBufferSize] = "none";
        ASSERT_EQ(ParseCustomTapeLine(c.line, name, specId), c.yields) << c.what;
        if (c.yields) {
            EXPECT_STREQ(name, c.name) << c.what;
            EXPECT_STREQ(specId, c.specId) << c.what;
        }
    }
}

TEST_F(SettingsFiles, LoadFuncFileListsEachCustomLabelOnceWhereverItsLineStands)
{
    // 40 is 0x28, so the line announces its full name, which is then refused for being longer than
    // 32 characters.
    const std::string longName(40, 'L');
    // Section lines and a leading # make no difference to label lines, so Old and New are listed
    // too. Dropped are the second Test Label 1 (same name), Again (same spec id as the first
    // entry) and the 40-character name.
    ASSERT_EQ(LoadFunc("[SelectionItem]\n"
                       "CutAtEnd={OFF}\n"
                       "[CustomTape]\n"
                       "VdL0C0123456789/Test Label 1\n"
                       "VdL0CAAAAAAAAAA/Test Label 1\n"
                       "VdL05BBBBBBBBBB/Other\n"
                       "VdL0C0123456789/Again\n"
                       "VdL28CCCCCCCCCC/" + longName + "\n"
                       "# VdL03DDDDDDDDDD/Old\n"
                       "[SelectionItem]\n"
                       "VdL03EEEEEEEEEE/New\n"),
              0);
    std::vector<std::string> listed;
    for (const CustomTapeEntry& entry : tapes.entries)
        listed.push_back(std::string(entry.szName) + "/" + entry.szSpecId);
    const std::vector<std::string> expected = {
        "Test Label 1/VdL0C0123456789",
        "Other/VdL05BBBBBBBBBB",
        "Old/VdL03DDDDDDDDDD",
        "New/VdL03EEEEEEEEEE",
    };
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(Item(kParamCutAtEnd).nEnable[0], 1);
    EXPECT_EQ(tapes.nCustomSelect, -1);
}

TEST(AddCustomTape, RefusesDuplicatesAndTooLongFields)
{
    // Two entries come of six calls: the second has too long a name, the third too long a spec id,
    // the fourth repeats a name and the fifth a spec id. A refused call leaves nothing behind, so
    // the name "other" is still free for the last one.
    CustomTapeList list;
    const std::string name32(32, 'n');
    const std::string name33(33, 'n');
    AddCustomTape(list, name32.c_str(), "VdL20AAAAAAAAAA");
    AddCustomTape(list, name33.c_str(), "VdL21BBBBBBBBBB");
    AddCustomTape(list, "other", std::string(33, 'V').c_str());
    AddCustomTape(list, name32.c_str(), "VdL20CCCCCCCCCC");
    AddCustomTape(list, "other", "VdL20AAAAAAAAAA");
    AddCustomTape(list, "other", "VdL05DDDDDDDDDD");
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0].szName, name32);
    EXPECT_STREQ(list.entries[1].szSpecId, "VdL05DDDDDDDDDD");
}

// The section line and 17 settings in the order in which SaveRcFile writes them. The whole text is
// compared, so a new setting or a changed default has to be entered here too.
constexpr const char* kInitialRcFile =
    "[kx7620em]\n"
    "Copies=1\n"
    "CutLabel=0\n"
    "CutAtEnd=OFF\n"
    "Trimtape=OFF\n"
    "Compress=OFF\n"
    "Vladst=OFF\n"
    "Brightness=0\n"
    "Contrast=0\n"
    "Halftone=ERROR\n"
    "MirrorPrinting=OFF\n"
    "RotatePrinting=OFF\n"
    "Peeler=OFF\n"
    "Quality=SPEED\n"
    "Resolution=300\n"
    "Feed=0\n"
    "MediaSize=102x152\n"
    "Collate=OFF\n";

TEST_F(SettingsFiles, SaveRcFileWritesTheInitialRecordAsEighteenLinesAndKeepsTheFileMode)
{
    // Copies=7 is not loaded, so it must be gone afterwards: the record is written whole and
    // nothing is merged from the old file.
    WriteFile(rcPath, "[kx7620em]\nCopies=7\n", 0640);
    std::strcpy(settings_.szPrinterName, "kx7620em");
    std::string err;
    ASSERT_EQ(Save(&err), 0);
    EXPECT_EQ(err, "");
    EXPECT_EQ(ReadFile(rcPath), kInitialRcFile);
    EXPECT_EQ(FileMode(rcPath), 0640u);
    // Neither the .old backup nor the .new file may remain after success.
    EXPECT_EQ(ListDirectory(root.Path()), std::vector<std::string>{"vdkx7620emrc"});
}

TEST_F(SettingsFiles, WhatIsWrittenReadsBackTheSame)
{
    ASSERT_EQ(LoadFunc("VdL0C0123456789/Test Label 1\n"), 0);
    WriteFile(rcPath, "");
    std::strcpy(settings_.szPrinterName, "kx6020");
    Item(kParamCopies).nValue = -3;
    Item(kParamHalftone).nSelect = 1;
    // -1 together with nCustomSelect 0 makes the writer use the spec id of the first loaded label.
    Item(kParamMediaSize).nSelect = -1;
    tapes.nCustomSelect = 0;
    std::string err;
    ASSERT_EQ(Save(&err), 0);
    const std::string written = ReadFile(rcPath);
    EXPECT_NE(written.find("\nMediaSize=VdL0C0123456789\n"), std::string::npos) << written;

    // Cleared so that the values checked below can only come from the file.
    settings_ = RcInfo{};
    ASSERT_EQ(LoadRcFile(rcPath.c_str(), &settings_).code, 0);
    EXPECT_STREQ(settings_.szPrinterName, "kx6020");
    EXPECT_EQ(Item(kParamCopies).nValue, -3);
    EXPECT_EQ(Item(kParamHalftone).nSelect, 1);
    // The spec id comes back as text in szCustomMedia; LoadRcFile is given no label list and
    // cannot set nCustomSelect.
    EXPECT_EQ(Item(kParamMediaSize).nSelect, -1);
    EXPECT_STREQ(settings_.szCustomMedia, "VdL0C0123456789");
}

// A job's own rc file, written once into the job's private directory, says
// exactly what the rewrite of a kept rc file says, readable by nobody else,
// and a leftover of the same name (a symbolic link included) is replaced.
TEST_F(SettingsFiles, AJobsRcFileHoldsTheSameTextAsAKeptOneAndIsPrivate)
{
    ASSERT_EQ(LoadFunc("VdL0C0123456789/Test Label 1\n"), 0);
    WriteFile(rcPath, "");
    std::strcpy(settings_.szPrinterName, "kx6020");
    Item(kParamCopies).nValue = 4;
    Item(kParamMediaSize).nSelect = -1;
    tapes.nCustomSelect = 0;
    std::string err;
    ASSERT_EQ(Save(&err), 0);

    const std::string victim = root / "victim";
    WriteFile(victim, "precious\n");
    const std::string jobRc = root / "job-rc";
    // A write through the link would change victim; replacing the link leaves victim alone and
    // makes jobRc a file of its own.
    ASSERT_EQ(symlink(victim.c_str(), jobRc.c_str()), 0);
    ASSERT_EQ(WriteJobRcFile(jobRc, settings_, tapes), 0);
    EXPECT_EQ(ReadFile(jobRc), ReadFile(rcPath));
    EXPECT_EQ(FileMode(jobRc), 0600u);
    EXPECT_EQ(ReadFile(victim), "precious\n");
}

TEST_F(SettingsFiles, AStaleBackupFromAnEarlierRunIsReplacedNotFollowed)
{
    const std::string victim = root / "victim";
    WriteFile(victim, "precious\n");
    WriteFile(rcPath, "[kx7620em]\n");
    // Both helper names are already taken, .old by a link to another file and .new by plain text.
    // Opening .old for writing would overwrite victim.
    ASSERT_EQ(symlink(victim.c_str(), (rcPath + ".old").c_str()), 0);
    WriteFile(rcPath + ".new", "half-written by a killed run");
    std::strcpy(settings_.szPrinterName, "kx7620em");
    std::string err;
    ASSERT_EQ(Save(&err), 0);
    EXPECT_EQ(ReadFile(rcPath), kInitialRcFile);
    EXPECT_EQ(ReadFile(victim), "precious\n");
    EXPECT_EQ(ListDirectory(root.Path()), (std::vector<std::string>{"vdkx7620emrc", "victim"}));
}

struct SaveFailureCase {
    const char* what;
    bool rcExists;
    const char* blockedName;  // made a non-empty directory, so it cannot be replaced
    // Added to the rc path in the expected message; empty where the message names the rc file
    // itself.
    const char* messagePathSuffix;
};

TEST_F(SettingsFiles, AFailedRewriteLeavesTheOldRcFileAndReportsThePath)
{
    // A missing rc file fails at the backup step, so the message names .old. When .new cannot be
    // created, the message names the rc file and not .new.
    const SaveFailureCase cases[] = {
        {"backup name taken by a directory", true, ".old", ".old"},
        {"rc file missing, nothing to back up", false, nullptr, ".old"},
        {"new file cannot be created beside the rc file", true, ".new", ""},
    };
    for (const auto& c : cases) {
        // Each case needs its own directory, or a blocked name would still be there for the next
        // one.
        TempRoot dir;
        const std::string rc = dir / "vdkx7620emrc";
        const std::string old = "[kx7620em]\nCopies=5\n";
        if (c.rcExists)
            WriteFile(rc, old);
        // A file named keep below the name makes that name a directory that is not empty, which
        // neither unlink nor a rename over it can replace.
        if (c.blockedName != nullptr)
            WriteFile(rc + c.blockedName + "/keep", "x");
        std::strcpy(settings_.szPrinterName, "kx7620em");
        const Status saved = SaveRcFile(rc.c_str(), &settings_, tapes);
        EXPECT_EQ(saved.code, 1) << c.what;
        EXPECT_EQ(saved.message, "Error: " + rc + c.messagePathSuffix + " :cannot open file !!\n") << c.what;
        EXPECT_EQ(FileExists(rc), c.rcExists) << c.what;
        if (c.rcExists) {
            EXPECT_EQ(ReadFile(rc), old) << c.what;
        }
        // In the first case .old is the directory made by the test itself; in the others a failed
        // save must leave no backup.
        if (c.blockedName == nullptr || std::string(c.blockedName) != ".old") {
            EXPECT_FALSE(FileExists(rc + ".old")) << c.what;
        }
    }
}

}  // namespace
