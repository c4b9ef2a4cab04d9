// Test support for installed trees: the suite installed with cmake into a
// private root inside the build tree, as a packager's DESTDIR staging would.
#pragma once

#include <string>

#include "testkit/cli.h"

namespace vdtest {

inline const char* kCmakeCommand = VD_CMAKE_COMMAND;

// The build's documentation folder below the install prefix.
std::string InstalledDocDir();

// Where private roots for installs are made: a folder of the build tree.
std::string BuildTreeRootBase();

// Installs the built suite into root as DESTDIR with the given prefix (that
// of Debian's tools by default): the model directories lie at
// root/opt/vandrel/Quilby whatever the prefix, the rest below root/<prefix>.
// Component "" installs everything, a model name only that model's files,
// "common" the model-independent ones. When the build does not put the
// models' data files in place, this does it as the packages do.
RunResult InstallSuite(const TempRoot& root, const std::string& component = "", const std::string& prefix = "/usr");

}  // namespace vdtest
