// Copies of the model's files and the driver's programs below a test root.
#include "testkit/driverroot.h"

#include <filesystem>

namespace vdtest {

namespace {

// Installs a model's tree below a test root and returns the path of a PPD fitted to it. Data files
// go in first, then the programs, set to mode 0755 whatever the source had. The PPD comes last,
// its filter word swapped for the path of the copy made here.
void CopyProgram(const std::string& from, const std::string& to)
{
    MakeDirs(std::filesystem::path(to).parent_path().string());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(to, std::filesystem::perms(0755));
}

}  // namespace

std::string InstallDriver(const TempRoot& root, const std::string& model, const DriverBuild& build)
{
    const std::string home = root / ("opt/vandrel/Quilby/" + model);
    const std::string data = build.modelDataDir + "/" + model + "/inf";
    for (const std::string& name : ListDirectory(data))
        WriteFile(home + "/inf/" + name, ReadFile(data + "/" + name), 0644);
    MakeDirs(home + "/inf/customtape");
    CopyProgram(kFilterBin, home + "/lpd/rastertovandrelqb1");
    CopyProgram(kPaperCupsBin, home + "/lpd/vdpapertoolcups");
    CopyProgram(kPaperLprBin, home + "/lpd/vdpapertoollpr_" + model);
    CopyProgram(build.cupsFilter, root / "cupsfilter/rastertovandrelcups");
    for (const char* dir : {"var/tmp", "tmp"}) {
        MakeDirs(root / dir);
        // Any user may create files here; the sticky bit keeps one from removing another's.
        std::filesystem::permissions(root / dir, std::filesystem::perms(01777));
    }
    MakeDirs(root / "out");

    // The model's PPD, naming the filter by its path in this root.
    std::string ppd = ReadFile(build.ppdDir + "/" + model + ".ppd");
    // The leading space and closing quote pin the match to the whole last word, and both are put
    // back around the longer path.
    const std::string filterWord = " rastertovandrelcups\"";
    const size_t at = ppd.find(filterWord);
    if (at == std::string::npos)
        return {};
    std::string filterLine = " ";
    filterLine += root / "cupsfilter/rastertovandrelcups";
    filterLine += "\"";
    ppd.replace(at, filterWord.size(), filterLine);
    WriteFile(root / "model.ppd", ppd);
    return root / "model.ppd";
}

}  // namespace vdtest
