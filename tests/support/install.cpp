// Test support for installed trees: runs "cmake --install" on the build tree
// with DESTDIR set to a private root.
#include "tests/support/install.h"

#include <gtest/gtest.h>

#include <vector>

namespace vdtest {

std::string BuildTreeRootBase()
{
    return std::string(kBinaryDir) + "/test-roots";
}

RunResult InstallSuite(const TempRoot& root, const std::string& component, const std::string& prefix)
{
    std::vector<std::string> args = {"--install", kBinaryDir, "--prefix", prefix};
    if (!component.empty()) {
        args.push_back("--component");
        args.push_back(component);
    }
    RunOptions options;
    options.env["DESTDIR"] = root.Path();
    RunResult result = Run(kCmakeCommand, args, options);
    if (result.status != 0)
        ADD_FAILURE() << "cmake --install failed (" << result.status << "): " << result.out << result.err;
    return result;
}

}  // namespace vdtest
