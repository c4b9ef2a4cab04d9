// Test support: the driver installed below a private root the way a CUPS
// scheduler runs it: a model's data files, the print filter and the paper
// size tools in the model's home, the CUPS filter in its own directory and
// the model's PPD naming it there.
#pragma once

#include <string>

#include "testkit/cli.h"

namespace vdtest {

// Where the built files are.
struct DriverBuild {
    std::string cupsFilter;    // rastertovandrelcups
    std::string ppdDir;        // generated PPDs, <model>.ppd
    std::string modelDataDir;  // model data, <model>/inf/
};

// Installs model below root (programs in root-owned 0755 directories, since
// CUPS runs a filter only when nobody but root may write it or its
// directory, and the filters run as user lp, which must reach every
// program and data file). Returns the path of the PPD for the queue, or ""
// when the PPD names no filter.
std::string InstallDriver(const TempRoot& root, const std::string& model, const DriverBuild& build);

}  // namespace vdtest
