// Test support for installed trees: runs "cmake --install" on the build tree
// with DESTDIR set to a private root, and puts the models' data files in
// place as the packages' maintainer scripts do when the build leaves that to
// them.
#include "tests/support/install.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace vdtest {

namespace {

// Whether the build's install puts the models' data files in place itself
// (a package build leaves it to the maintainer scripts), and where it puts
// their shipped defaults below the prefix.
constexpr bool kInstallsModelData = VD_INSTALLS_MODEL_DATA;
constexpr const char* kDefaultsDir = VD_DEFAULTS_DIR;

// Runs vdmodeldata for every model whose shipped defaults the install put
// below root/prefix, as the core package's postinst does after unpacking.
RunResult PlaceModelData(const TempRoot& root, const std::string& prefix)
{
    const std::string defaults = root / (prefix + "/" + kDefaultsDir);
    RunResult result;
    result.status = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(defaults, error)) {
        if (!entry.is_directory())
            continue;
        RunOptions options;
        options.env["VD_SYSROOT"] = root.Path();
        result = Run("/bin/sh", {std::string(kSourceDir) + "/data/models/vdmodeldata.sh", entry.path().string(),
                                 entry.path().filename().string()},
                     options);
        if (result.status != 0) {
            ADD_FAILURE() << "vdmodeldata failed for " << entry.path() << ": " << result.err;
            return result;
        }
    }
    return result;
}

}  // namespace

std::string InstalledDocDir()
{
    return VD_INSTALL_DOCDIR;
}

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
    if (result.status != 0) {
        ADD_FAILURE() << "cmake --install failed (" << result.status << "): " << result.out << result.err;
        return result;
    }
    if (!kInstallsModelData)
        return PlaceModelData(root, prefix);
    return result;
}

}  // namespace vdtest
