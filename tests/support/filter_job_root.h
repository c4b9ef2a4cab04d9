// A private root for black-box jobs of the print filter on made-up pages:
// the work folders, paper information that gives the tape and the
// 102 x 152 label the page's size, and the job's rc file (error diffusion
// unless a test changes it).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "testkit/cli.h"
#include "tests/support/filter_rc.h"

namespace vdtest {

class FilterJobRoot : public ::testing::Test {
protected:
    FilterJobRoot(int pageWidth, int pageLines, std::string model = "kx7620em")
        : pageWidth_(pageWidth), pageLines_(pageLines), model_(std::move(model))
    {
    }

    void SetUp() override
    {
        MakeDirs(root_ / "var/tmp");
        MakeDirs(root_ / "tmp");
        const std::string size = std::to_string(pageWidth_) + "\t" + std::to_string(pageLines_) + "\n";
        WriteFile(root_ / "paperinf", "102X1/102mm:\t" + size + "102x152/102mm x 152mm:\t" + size);
    }

    void WriteSettings(const std::map<std::string, std::string>& changes)
    {
        auto settings = changes;
        settings.try_emplace("Halftone", "ERROR");
        WriteFile(root_ / "rc", FilterRcText(settings, model_));
    }

    // The filter on input, as the spooler runs it, with no TMPDIR.
    RunResult RunJob(const std::string& input)
    {
        RunOptions options;
        options.input = input;
        options.unsetEnv.push_back("TMPDIR");
        return RunOnRoot(root_, kFilterBin, {"-pi", root_ / "paperinf", "-rc", root_ / "rc"}, options);
    }

    TempRoot root_;

private:
    int pageWidth_;
    int pageLines_;
    std::string model_;
};

}  // namespace vdtest
