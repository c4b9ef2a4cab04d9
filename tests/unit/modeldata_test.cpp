// Tests of the generated installation data of every model against what the
// programs expect: the settings library reads the definition and rc files,
// and every built-in medium's entries agree with the filter's media table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/params.h"
#include "common/rcfile.h"
#include "filter/settings.h"
#include "printlang/media.h"
#include "printlang/records.h"
#include "testkit/cli.h"

namespace {

const char* const kModels[] = {"kx7310e", "kx7510e", "kx7520em", "kx7610e",
                               "kx7620em", "kx7650emvc", "kx6130m", "kx6020"};

// Page length the paper information gives continuous tape.
constexpr int kTapePageLengthDots = 1800;

std::string InfPath(const std::string& model, const std::string& file)
{
    return std::string(vdtest::kBinaryDir) + "/data/models/" + model + "/inf/" + file;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The entry of keyword in an ImagingArea or PaperDimension file, after its
// header line: the numbers after "keyword:".
std::vector<double> PointsEntry(const std::string& path, const std::string& keyword)
{
    std::vector<std::string> lines = Lines(vdtest::ReadFile(path));
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].rfind(keyword + ":\t", 0) != 0)
            continue;
        std::vector<double> numbers;
        std::istringstream fields(lines[i].substr(keyword.size() + 1));
        for (double value; fields >> value;)
            numbers.push_back(value);
        return numbers;
    }
    return {};
}

double Points(int dots)
{
    return dots * 72.0 / 300.0;
}

TEST(ModelDataTest, SettingsLibraryReadsEveryModelsDefinitionAndRcFile)
{
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        RcInfo settings;
        CustomTapeList customs;
        std::string func = InfPath(model, std::string("vd") + model + "func");
        ASSERT_EQ(LoadFuncFile(func.c_str(), &settings, customs).code, 0);
        EXPECT_TRUE(customs.entries.empty());

        // Every value of every selection item is allowed, every medium included.
        for (int index = 0; index < kParamCount; ++index) {
            if (GetParamType(index, &settings) != kTypeSelection)
                continue;
            const ParamItem& item = settings.items[index];
            for (int value = 0; value < item.nItemCount; ++value)
                EXPECT_EQ(item.nEnable[static_cast<size_t>(value)], 1) << item.pszRcKey << "=" << item.ppszRcValue[value];
        }

        // The defaults of the rc file lie inside the ranges of the definition file.
        std::string rc = InfPath(model, std::string("vd") + model + "rc");
        ASSERT_EQ(LoadRcFile(rc.c_str(), &settings).code, 0);
        EXPECT_STREQ(settings.szPrinterName, model);
        for (int index = 0; index < kParamCount; ++index) {
            if (GetParamType(index, &settings) != kTypeNumerical)
                continue;
            const ParamItem& item = settings.items[index];
            EXPECT_LT(item.nMin, item.nMax) << item.pszRcKey;
            EXPECT_GE(item.nValue, item.nMin) << item.pszRcKey;
            EXPECT_LE(item.nValue, item.nMax) << item.pszRcKey;
        }
        EXPECT_EQ(settings.items[kParamMediaSize].nSelect, 0);
    }
}

TEST(ModelDataTest, EveryBuiltInMediumHasEntriesMatchingTheMediaTable)
{
    const std::string model = "kx7620em";
    const std::string paperInf = InfPath(model, "paperinf" + model + "qb1");
    const std::string imagingArea = InfPath(model, "ImagingArea");
    const std::string paperDimension = InfPath(model, "PaperDimension");
    const RcInfo initial;
    const ParamItem& media = initial.items[kParamMediaSize];
    ASSERT_EQ(media.nItemCount, 21);

    for (int value = 0; value < media.nItemCount; ++value) {
        const std::string keyword = media.ppszRcValue[value];
        SCOPED_TRACE(keyword);
        const MediaRecord* row = LookupMedia(keyword.c_str(), 0, 0);
        ASSERT_STREQ(row->szMediaName, keyword.c_str());
        const bool tape = IsContinuousTape(row);
        const int pageLength = tape ? kTapePageLengthDots : row->nPrintLengthDots;

        // The filter finds the medium's page size in the paper information.
        RcInfo settings;
        settings.items[kParamMediaSize].nSelect = static_cast<int16_t>(value);
        PrintJobParams params{};
        const Status media = SelectMedia(paperInf.c_str(), params, settings);
        ASSERT_TRUE(media.Ok()) << media.message;
        EXPECT_EQ(params.nWidth, row->nPrintWidthDots);
        EXPECT_EQ(params.nLength, pageLength);
        EXPECT_EQ(params.pMedia, row);

        // ImagingArea: the printable box in points, from the top left corner.
        const int top = tape ? 0 : row->nTopMarginDots;
        std::vector<double> box = PointsEntry(imagingArea, keyword);
        ASSERT_EQ(box.size(), 4u);
        EXPECT_DOUBLE_EQ(box[0], Points(row->nLeftMarginDots));
        EXPECT_DOUBLE_EQ(box[1], Points(top));
        EXPECT_DOUBLE_EQ(box[2], Points(row->nLeftMarginDots + row->nPrintWidthDots));
        EXPECT_DOUBLE_EQ(box[3], Points(top + pageLength));

        // PaperDimension: the medium's size in points.
        std::vector<double> size = PointsEntry(paperDimension, keyword);
        ASSERT_EQ(size.size(), 2u);
        EXPECT_DOUBLE_EQ(size[0], Points(row->nWidthDots));
        EXPECT_DOUBLE_EQ(size[1], Points(tape ? kTapePageLengthDots : row->nLengthDots));
    }
}

}  // namespace
