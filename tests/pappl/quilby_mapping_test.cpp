// The Printer Application's tables: device IDs to models, the model's data
// files to PWG media, a job's size to a medium, IPP values to settings items.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "common/params.h"
#include "common/rcfile.h"
#include "printerapp/listen.h"
#include "printerapp/media.h"
#include "printerapp/models.h"
#include "printerapp/options.h"

namespace {

// Matching works on the parsed fields, not on the raw string: the rows vary letter case, use long
// and short key names, reorder the fields and put a space after a semicolon. The maker has to
// match as well as the model, and the word before the model number may be absent, as in the
// KX7650EMVC row.
TEST(QuilbyModels, DeviceIdPicksTheModel)
{
    struct Case {
        const char* deviceId;
        const char* model;  // nullptr: no driver
    } cases[] = {
        {"MFG:Vandrel;MDL:Quilby KX7620EM;CMD:VDQB1;", "kx7620em"},
        {"MANUFACTURER:vandrel;MODEL:Quilby kx6020;", "kx6020"},
        {"CMD:VDQB1; MFG:Vandrel; MDL:KX7650EMVC;", "kx7650emvc"},
        {"MFG:Vandrel;MDL:Quilby KX7620;", nullptr},      // a model we do not drive
        {"MFG:Other;MDL:Quilby KX7620EM;", nullptr},      // same model name, other maker
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const ModelDriver* driver = MatchDeviceId(c.deviceId);
        // A row without a model needs its own branch, since the other one reads driver->name;
        // there the null check comes first, so a missing match fails the row instead of crashing
        // the test.
        if (c.model == nullptr)
            EXPECT_EQ(driver, nullptr) << c.deviceId;
        else
            EXPECT_TRUE(driver != nullptr && driver->name == c.model) << c.deviceId;
    }
    // The count has to change with the driver table. It also keeps the loop below from passing on
    // an empty table. The loop compares addresses, so an ID that led to another entry of the table
    // would fail even if both drove alike.
    ASSERT_EQ(ModelDrivers().size(), 8u);
    for (const ModelDriver& driver : ModelDrivers())
        EXPECT_EQ(MatchDeviceId(driver.deviceId), &driver) << driver.deviceId;
}

// A die-cut label, a tape, a custom label the paper size tool added, and an
// entry without a size.
constexpr const char* kImagingArea =
    "*ImagingArea of the kx7620em\tleft\ttop\tright\tbottom\n"
    "60x80:\t4.32\t8.40\t165.84\t217.92\n"
    "58X1:\t4.32\t0.00\t160.32\t432.00\n"
    "VdL0A1B2C3D4E5F:\t4.25\t4.25\t137.48\t80.79\n"
    "40x40:\t4.32\t8.40\t108.96\t104.64\n";
// Sizes are in points, 72 to the inch, and rows join the imaging areas by keyword. 40x40 is left
// out here, so it has an area but no size.
constexpr const char* kPaperDimension =
    "*PaperDimension of the kx7620em\twidth\tlength\n"
    "60x80:\t169.92\t226.80\n"
    "58X1:\t164.40\t432.00\n"
    "VdL0A1B2C3D4E5F:\t141.73\t85.04\n";

// Points become hundredths of a millimetre for the size and 300 dpi dots for the margins. For
// 60x80, 169.92 / 72 * 25.4 is 59.94 mm, so 5994, and the left margin 4.32 / 72 * 300 is 18 dots.
// The custom label's 4.25 points give 17.7 dots, which round to 18.
TEST(QuilbyMedia, DataFilesBecomePwgMediaWithTheirAreas)
{
    const std::vector<Medium> media = ParseMedia(kImagingArea, kPaperDimension);
    struct Row {
        const char* keyword;
        const char* pwgName;
        int width, length, leftDots, topDots;
        bool tape;
    } expected[] = {
        {"60x80", "om_60x80_59.94x80.01mm", 5994, 8001, 18, 35, false},
        {"58X1", "om_58x1_58x152.4mm", 5800, 15240, 18, 0, true},
        {"VdL0A1B2C3D4E5F", "om_vdl0a1b2c3d4e5f_50x30mm", 5000, 3000, 18, 18, false},
    };
    // Three media from four area lines: 40x40 has been dropped. This must be an ASSERT because the
    // loop indexes expected by the position in media, which also fixes the order to that of the
    // data file.
    ASSERT_EQ(media.size(), std::size(expected));
    for (size_t i = 0; i < media.size(); ++i) {
        const Row& row = expected[i];
        EXPECT_EQ(media[i].keyword, row.keyword);
        // The PWG name carries the keyword in lower case, while the keyword itself keeps the case
        // of the data file, as 58X1 shows.
        EXPECT_EQ(media[i].pwgName, row.pwgName);
        EXPECT_EQ(media[i].widthHmm, row.width) << row.keyword;
        EXPECT_EQ(media[i].lengthHmm, row.length) << row.keyword;
        EXPECT_EQ(media[i].leftDots, row.leftDots) << row.keyword;
        EXPECT_EQ(media[i].topDots, row.topDots) << row.keyword;
        EXPECT_EQ(media[i].tape, row.tape) << row.keyword;
    }
}

// A listed name is enough by itself, even with a size of 0 x 0; otherwise the size decides. A
// label has to be near in both directions: 6000 x 8000 is 0.06 mm and 0.01 mm off 5994 x 8001 and
// matches, while a width of 6200 is 2.06 mm off and does not. A tape takes shorter lengths too, up
// to its own 15240, but 500 (5 mm) is too short.
TEST(QuilbyMedia, JobSizeFindsItsMedium)
{
    const std::vector<Medium> media = ParseMedia(kImagingArea, kPaperDimension);
    struct Case {
        const char* name;
        const char* pwgName;
        int width, length;
        const char* keyword;  // nullptr: refused
    } cases[] = {
        {"listed name", "om_60x80_59.94x80.01mm", 0, 0, "60x80"},
        {"label size within 1 mm", "", 6000, 8000, "60x80"},
        {"tape of a shorter length", "custom_58x40mm", 5800, 4000, "58X1"},
        {"tape at its longest", "", 5800, 15240, "58X1"},
        {"tape longer than its page", "", 5800, 20000, nullptr},
        {"tape shorter than the shortest piece", "", 5800, 500, nullptr},
        {"width of no medium", "custom_70x50mm", 7000, 5000, nullptr},
        {"label 2 mm off", "", 6200, 8000, nullptr},
    };
    for (const Case& c : cases) {
        const Medium* found = FindJobMedium(media, c.pwgName, c.width, c.length);
        if (c.keyword == nullptr)
            EXPECT_EQ(found, nullptr) << c.name;
        else
            EXPECT_TRUE(found != nullptr && found->keyword == c.keyword) << c.name;
    }
}

// The settings of the kx7620em as installed, with job choices applied.
class QuilbyChoices : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string rc = std::string(VD_MODEL_DATA_DIR) + "/kx7620em/inf/vdkx7620emrc";
        ASSERT_EQ(LoadRcFile(rc.c_str(), &settings_).code, 0);
    }

    // The selected keyword of a list item, or an empty string when nothing is selected, as a
    // negative nSelect must not be used as an index.
    std::string Keyword(int index) const
    {
        const ParamItem& item = settings_.items[index];
        return item.nSelect >= 0 ? item.ppszRcValue[item.nSelect] : "";
    }

    // ApplyJobChoices writes into this, so what one job chose stays until SetUp loads the file
    // again.
    RcInfo settings_;
};

// Darkness runs against brightness around the middle: brightness is 50 minus darkness, so 70 gives
// -20 and 0 gives 50.
TEST_F(QuilbyChoices, IppValuesSetTheirItems)
{
    struct Case {
        const char* name;
        JobChoices choices;
        int index;
        std::string value;  // keyword, or number for numerical items
    };
    // Starts each row from the same medium, then applies the row's change, so a row about media
    // can still replace it.
    auto with = [](auto change) {
        JobChoices c;
        c.mediaKeyword = "102x152";
        change(c);
        return c;
    };
    const std::vector<Case> cases = {
        {"draft is binary", with([](JobChoices& c) { c.quality = kQualityDraft; }), kParamHalftone, "BINARY"},
        {"normal is dither", with([](JobChoices& c) { c.quality = kQualityNormal; }), kParamHalftone, "DITHER"},
        {"high is error diffusion", with([](JobChoices& c) { c.quality = kQualityHigh; }), kParamHalftone, "ERROR"},
        {"darker lowers brightness", with([](JobChoices& c) { c.darkness = 70; }), kParamBrightness, "-20"},
        {"lightest", with([](JobChoices& c) { c.darkness = 0; }), kParamBrightness, "50"},
        {"slow speed favours quality", with([](JobChoices& c) { c.speed = kSpeedQuality; }), kParamQuality, "QUALITY"},
        {"fast speed", with([](JobChoices& c) { c.speed = kSpeedFast; }), kParamQuality, "SPEED"},
        {"copies", with([](JobChoices& c) { c.copies = 3; }), kParamCopies, "3"},
        {"media keyword", with([](JobChoices& c) { c.mediaKeyword = "58X1"; }), kParamMediaSize, "58X1"},
        {"cut every label", with([](JobChoices& c) { c.vendor["vd-cut-label"] = "2"; }), kParamCutLabel, "2"},
        {"cut at end", with([](JobChoices& c) { c.vendor["vd-cut-at-end"] = "on"; }), kParamCutAtEnd, "ON"},
        {"mirror", with([](JobChoices& c) { c.vendor["vd-mirror-printing"] = "on"; }), kParamMirror, "ON"},
        {"tape margin", with([](JobChoices& c) { c.vendor["vd-margin"] = "10"; }), kParamFeed, "10"},
        {"peeler", with([](JobChoices& c) { c.vendor["vd-peeler"] = "on"; }), kParamPeeler, "ON"},
        {"contrast", with([](JobChoices& c) { c.vendor["vd-contrast"] = "-30"; }), kParamContrast, "-30"},
    };
    for (const Case& c : cases) {
        // The fixture has loaded the settings once already; loading them again for each row keeps
        // an earlier row's choice from making a later one pass.
        SetUp();
        CustomTapeList labels;
        std::string error;
        ASSERT_EQ(ApplyJobChoices(c.choices, &settings_, labels, error), 0) << c.name << ": " << error;
        // Numerical items hold their value in nValue, the others an index into their keywords, so
        // the type decides which is compared.
        const bool numerical = GetParamType(c.index, &settings_) == kTypeNumerical;
        EXPECT_EQ(numerical ? std::to_string(settings_.items[c.index].nValue) : Keyword(c.index), c.value)
            << c.name;
    }
}

// A refusal is -1 together with a text that holds the attribute's name, or for media the unknown
// keyword itself.
TEST_F(QuilbyChoices, RefusedValuesNameTheAttribute)
{
    struct Case {
        const char* name;
        JobChoices choices;
        const char* inError;
    };
    auto with = [](auto change) {
        JobChoices c;
        c.mediaKeyword = "102x152";
        change(c);
        return c;
    };
    const std::vector<Case> cases = {
        {"unknown media", with([](JobChoices& c) { c.mediaKeyword = "99x99"; }), "99x99"},
        {"quality out of the enum", with([](JobChoices& c) { c.quality = 7; }), "print-quality"},
        {"darkness over 100", with([](JobChoices& c) { c.darkness = 101; }), "print-darkness"},
        {"margin over 30 mm", with([](JobChoices& c) { c.vendor["vd-margin"] = "99"; }), "vd-margin"},
        {"switch neither on nor off", with([](JobChoices& c) { c.vendor["vd-trimtape"] = "maybe"; }), "vd-trimtape"},
        {"no copies", with([](JobChoices& c) { c.copies = 0; }), "copies"},
    };
    for (const Case& c : cases) {
        SetUp();
        CustomTapeList labels;
        std::string error;
        EXPECT_EQ(ApplyJobChoices(c.choices, &settings_, labels, error), -1) << c.name;
        EXPECT_NE(error.find(c.inError), std::string::npos) << c.name << ": " << error;
    }
}

TEST_F(QuilbyChoices, ModelSettingsBecomePrinterDefaults)
{
    // The installed defaults: error diffusion, brightness 0, speed first.
    EXPECT_EQ(QualityOfSettings(settings_), kQualityHigh);
    // The same rule read backwards: brightness 0 is darkness 50.
    EXPECT_EQ(DarknessOfSettings(settings_), 50);
    EXPECT_EQ(SpeedOfSettings(settings_), kSpeedFast);
    // Each vendor option's default, written as an IPP value, must be accepted when a job sends it
    // back. Only acceptance is checked, and the settings are not reloaded between options.
    for (const VendorOption& vendor : VendorOptions()) {
        const std::string value = VendorValueOfSettings(vendor, settings_);
        JobChoices back;
        back.mediaKeyword = "102x152";
        back.vendor[vendor.ippName] = value;
        CustomTapeList labels;
        std::string error;
        EXPECT_EQ(ApplyJobChoices(back, &settings_, labels, error), 0) << vendor.ippName << "=" << value << ": " << error;
    }
}

}  // namespace

namespace {

// The check takes mode, owner and user as plain numbers, so no real folders or root rights are
// needed. An accepted folder is a directory, owned by root or by the user, without write bits for
// group or others: 0755 & 022 is 0, but 0770 & 022 is 020. The sticky bit does not make up for
// write bits, and the 0600 file is refused for its type alone.
TEST(QuilbyListen, SocketFolderIsTrustedOnlyWhenNoOtherUserCanChangeIt)
{
    constexpr uid_t kUser = 1000;
    struct Case {
        const char* name;  // what is broken when the row fails
        mode_t mode;
        uid_t owner;
        uid_t user;        // the server's user
        bool trusted;
    } cases[] = {
        {"root's own 0700 folder for root", S_IFDIR | 0700, 0, 0, true},
        {"a 0755 folder others may only read", S_IFDIR | 0755, 0, 0, true},
        {"a user's own folder for that user", S_IFDIR | 0700, kUser, kUser, true},
        {"root's folder for a user's sub-commands", S_IFDIR | 0700, 0, kUser, true},
        {"group-writable folder refused", S_IFDIR | 0770, 0, 0, false},
        {"world-writable folder refused", S_IFDIR | 0777, 0, 0, false},
        {"sticky world-writable folder (like /tmp) refused", S_IFDIR | 01777, 0, 0, false},
        {"folder of another user refused for root", S_IFDIR | 0700, kUser, 0, false},
        {"folder of another user refused for a user", S_IFDIR | 0700, kUser + 1, kUser, false},
        {"a symbolic link refused", S_IFLNK | 0777, 0, 0, false},
        {"a plain file refused", S_IFREG | 0600, 0, 0, false},
        {"nothing there refused", 0, 0, 0, false},
    };
    // An empty text means no fault; on a failed row the text is printed to show which rule
    // decided.
    for (const Case& c : cases)
        EXPECT_EQ(SocketFolderFault(c.mode, c.owner, c.user).empty(), c.trusted)
            << c.name << ": " << SocketFolderFault(c.mode, c.owner, c.user);
}

}  // namespace
