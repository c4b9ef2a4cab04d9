// Tests of the generated PPDs: every one passes cupstestppd, also with a
// custom label added by the CUPS paper size tool and after its removal,
// offers the page content setting, gets its pages from CUPS' renderer in a
// form the filter prints, and its media agree with the model's installed
// paper information.
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/cli.h"
#include "testkit/docfixture.h"
#include "tools/cupsfilter/ppdinfo.h"

using namespace vdtest;

namespace {

std::vector<std::string> Models()
{
    std::vector<std::string> models;
    for (const std::string& name : ListDirectory(VD_PPD_DIR)) {
        if (name.size() > 4 && name.ends_with(".ppd"))
            models.push_back(name.substr(0, name.size() - 4));
    }
    return models;
}

std::string PpdPath(const std::string& model)
{
    return std::string(VD_PPD_DIR) + "/" + model + ".ppd";
}

// cupstestppd without the filter check (the filter is not installed in CUPS'
// directory here); empty when the PPD passes, else its report.
std::string ConformanceFaults(const std::string& path)
{
    RunResult r = Run("/usr/bin/cupstestppd", {"-I", "filters", path});
    if (r.status == 0 && r.out.find("PASS") != std::string::npos)
        return {};
    return "status " + std::to_string(r.status) + "\n" + r.out + r.err;
}

TEST(GeneratedPpd, EveryModelsPpdPassesCupstestppd)
{
    const std::vector<std::string> models = Models();
    ASSERT_FALSE(models.empty());
    for (const std::string& model : models)
        EXPECT_EQ(ConformanceFaults(PpdPath(model)), "") << model;
}

TEST(GeneratedPpd, OffersThePageContentWithSharpeningByDefault)
{
    for (const std::string& model : Models()) {
        PpdInfo ppd;
        ASSERT_EQ(ReadPpdInfo(PpdPath(model).c_str(), ppd), 0) << model;
        EXPECT_EQ(ppd.DefaultOf("VdPrintContent"), "auto") << model;
        const std::string text = ReadFile(PpdPath(model));
        for (const char* choice : {"auto/Automatic", "text/Text", "graphic/Graphics",
                                   "text-and-graphic/Text and Graphics", "photo/Photo"})
            EXPECT_NE(text.find(std::string("*VdPrintContent ") + choice + ": \"\"\n"), std::string::npos)
                << model << " " << choice;
    }
}

// The first page's header of a CUPS raster file; false when it has none.
bool FirstPageHeader(const std::string& path, cups_page_header2_t& header)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    const bool read = raster != nullptr && cupsRasterReadHeader2(raster, &header) != 0;
    if (raster != nullptr)
        cupsRasterClose(raster);
    close(fd);
    return read;
}

// CUPS' renderer for PDF (Ghostscript through gstoraster, as the scheduler
// runs it for the queue) makes of each model's PPD the pages the filter
// prints as they are, 8-bit grey at 300 dpi, and sends them compressed
// (CUPS raster version 2, sync word "RaS2" in either byte order): an
// uncompressed page is 2 MB through the pipe for a mostly white label.
TEST(GeneratedPpd, GhostscriptSendsCompressedGreyPagesAt300Dpi)
{
    TempRoot root;
    MakeDirs(root / "tmp");
    WriteFile(root / "bar.pdf", MakeBarPdf(288, 432, 40, 60, 100, 40));
    for (const std::string& model : Models()) {
        RunOptions run;
        run.env = {{"PPD", PpdPath(model)},
                   {"CONTENT_TYPE", "application/pdf"},
                   {"FINAL_CONTENT_TYPE", "application/vnd.vandrel-quilby"},
                   {"TMPDIR", root / "tmp"}};
        RunResult r = vdtest::Run("/usr/lib/cups/filter/gstoraster",
                                  {"1", "someone", "title", "1", "", root / "bar.pdf"}, run);
        ASSERT_EQ(r.status, 0) << model << ": " << r.err;
        const std::string sync = r.out.substr(0, 4);
        EXPECT_TRUE(sync == "RaS2" || sync == "2SaR") << model << ": sync word " << sync;
        WriteFile(root / "page.ras", r.out);
        cups_page_header2_t header{};
        ASSERT_TRUE(FirstPageHeader(root / "page.ras", header)) << model;
        EXPECT_EQ(header.cupsColorSpace, CUPS_CSPACE_W) << model;
        EXPECT_EQ(header.cupsBitsPerColor, 8u) << model;
        EXPECT_EQ(header.HWResolution[0], 300u) << model;
        EXPECT_EQ(header.HWResolution[1], 300u) << model;
    }
}

TEST(GeneratedPpd, StaysValidWhenThePaperToolAddsAndRemovesACustomLabel)
{
    for (const std::string& model : Models()) {
        TempRoot root;
        const std::string queuePpd = root / "etc/cups/ppd/q.ppd";
        const std::string original = ReadFile(PpdPath(model));
        WriteFile(queuePpd, original);

        RunResult add = RunOnRoot(root, kPaperCupsBin,
                                  {"-P", "q", "-n", "Test Label", "-w", "29", "-h", "40", "-l", "1.5", "-r", "1.5",
                                   "-t", "3", "-b", "3", "-show", "0"});
        ASSERT_EQ(add.status, 0) << model << add.out;
        const std::string added = ReadFile(queuePpd);
        ASSERT_NE(added.find("*PageSize VdL0A1D028"), std::string::npos) << model;
        ASSERT_NE(added.find("*UIConstraints:\t*VdMargin 20\t*PageSize VdL0A1D028"), std::string::npos) << model;
        EXPECT_EQ(ConformanceFaults(queuePpd), "") << model << " with the custom label";

        PpdInfo info;
        ASSERT_EQ(ReadPpdInfo(queuePpd.c_str(), info), 0);
        ASSERT_EQ(info.pageSizes.back().keyword.substr(0, 8), "VdL0A1D0");
        EXPECT_TRUE(info.MarginForbidden("20", info.pageSizes.back().keyword)) << model;

        RunResult remove = RunOnRoot(root, kPaperCupsBin, {"-P", "q", "-d", "Test Label", "-show", "0"});
        ASSERT_EQ(remove.status, 0) << model << remove.out;
        EXPECT_EQ(ConformanceFaults(queuePpd), "") << model << " after the removal";
        EXPECT_EQ(ReadFile(queuePpd), original) << model << ": the removal leaves the PPD as generated";
    }
}

// "key:<tab>n<tab>n..." lines of a model data file, the key with its
// "/caption" part for paperinf.
std::vector<double> DataEntry(const std::string& file, const std::string& key)
{
    std::istringstream lines(ReadFile(file));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, key.size(), key) != 0 || line.size() <= key.size() ||
            (line[key.size()] != ':' && line[key.size()] != '/'))
            continue;
        std::istringstream fields(line.substr(line.find(":\t") + 2));
        std::vector<double> numbers;
        double n;
        while (fields >> n)
            numbers.push_back(n);
        return numbers;
    }
    return {};
}

// The PPD's sizes and printable areas are the ones the model's data files
// give: the filter gets pages of the paper information's size, and an
// application laying out for the PPD's printable area fills them exactly.
TEST(GeneratedPpd, MediaAgreeWithTheModelsInstalledData)
{
    for (const std::string& model : Models()) {
        const std::string inf = std::string(VD_MODEL_DATA_DIR) + "/" + model + "/inf/";
        PpdInfo info;
        ASSERT_EQ(ReadPpdInfo(PpdPath(model).c_str(), info), 0);
        EXPECT_EQ(info.model, model);
        ASSERT_EQ(info.pageSizes.size(), 21u) << model;
        for (const PpdPageSize& size : info.pageSizes) {
            const std::string what = model + " " + size.keyword;
            ASSERT_TRUE(size.isChoice && size.hasArea && size.hasDimension) << what;
            const std::vector<double> page = DataEntry(inf + "paperinf" + model + "qb1", size.keyword);
            const std::vector<double> area = DataEntry(inf + "ImagingArea", size.keyword);
            const std::vector<double> sheet = DataEntry(inf + "PaperDimension", size.keyword);
            ASSERT_EQ(page.size(), 2u) << what;
            ASSERT_EQ(area.size(), 4u) << what;
            ASSERT_EQ(sheet.size(), 2u) << what;
            EXPECT_EQ(std::lround((size.area[2] - size.area[0]) * 300 / 72), std::lround(page[0])) << what;
            EXPECT_EQ(std::lround((size.area[3] - size.area[1]) * 300 / 72), std::lround(page[1])) << what;
            EXPECT_NEAR(size.dimension[0], sheet[0], 0.005) << what;
            EXPECT_NEAR(size.dimension[1], sheet[1], 0.005) << what;
            const double length = size.dimension[1];
            EXPECT_NEAR(size.area[0], area[0], 0.005) << what;
            EXPECT_NEAR(length - size.area[3], area[1], 0.005) << what;
            EXPECT_NEAR(size.area[2], area[2], 0.005) << what;
            EXPECT_NEAR(length - size.area[1], area[3], 0.005) << what;
        }
    }
}

}  // namespace
