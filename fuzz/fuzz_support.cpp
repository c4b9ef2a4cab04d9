// Shared pieces of the fuzz targets: the private root, files from fuzzed
// bytes, inputs cut into parts and argument lists.
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fuzz {

namespace {

// Empty until SetUpPrivateRoot has made the directory, so it also serves as the "already set up"
// flag. RootPath prefixes it unchecked, so setup must come first.
std::string g_root;

// Runs at normal exit, before g_root is destroyed, because it is registered after that string was
// constructed. The error_code overload keeps a failed removal from throwing during exit.
void RemovePrivateRoot()
{
    if (g_root.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(g_root, ignored);
}

}  // namespace

void SetUpPrivateRoot()
{
    if (!g_root.empty())
        return;
    // A memory file system where there is one: the edits fsync every file
    // they rewrite, which on a disk would be most of the run time.
    const char* tmp = std::getenv("TMPDIR");
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
    std::string pattern = base + "/vdfuzz.XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so pattern holds the real directory name only after
    // this call succeeds.
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    g_root = pattern;
    std::atexit(RemovePrivateRoot);
    setenv("VD_SYSROOT", g_root.c_str(), 1);
    setenv("VD_END_WAIT_MS", "0", 1);
    std::filesystem::create_directories(g_root + "/work");
    if (chdir((g_root + "/work").c_str()) != 0)
        std::abort();
}

std::string RootPath(std::string_view rel)
{
    // Exactly one slash joins the two: "work" and "/work" both give the root followed by "/work".
    std::string path = g_root;
    if (rel.empty() || rel.front() != '/')
        path += '/';
    path += rel;
    return path;
}

void PutFile(const std::string& path, std::string_view content)
{
    std::filesystem::path p(path);
    std::error_code ignored;
    std::filesystem::create_directories(p.parent_path(), ignored);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void ResetDirectory(const std::string& path)
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

std::vector<std::string_view> SplitParts(const uint8_t* data, size_t size, size_t count)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    // Cuts at most count - 1 times, leaving the remainder whole. With count 3, "a\n=====\nb"
    // yields "a", "b" and an empty part.
    while (parts.size() + 1 < count) {
        size_t cut = rest.find(kPartSeparator);
        if (cut == std::string_view::npos)
            break;
        parts.push_back(rest.substr(0, cut));
        rest.remove_prefix(cut + kPartSeparator.size());
    }
    parts.push_back(rest);
    // Pads with empty views, so callers can index every part unchecked. The views point into data
    // and are valid only as long as it is.
    parts.resize(count);
    return parts;
}

ArgumentList::ArgumentList(const uint8_t* data, size_t size, bool noSlashes)
{
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        char c = static_cast<char>(data[i]);
        if (c == '\0') {
            words_.push_back(word);
            word.clear();
        } else {
            word += noSlashes && c == '/' ? '_' : c;
        }
    }
    // The last word has no NUL after it and is added even when empty, so Count() is at least 1 for
    // empty input.
    words_.push_back(word);
    // Pointers are taken only once words_ is complete, since growing the vector can move the
    // strings and their characters.
    for (std::string& w : words_)
        pointers_.push_back(w.data());
    // Ends the list like argv[argc]; Count() leaves it out.
    pointers_.push_back(nullptr);
}

void PutJobModelData()
{
    const std::string inf = RootPath(std::string("opt/vandrel/Quilby/") + kJobModel + "/inf/");
    PutFile(inf + "vd" + kJobModel + "rc",
            "[kx7620em]\nCopies=1\nCutLabel=0\nCutAtEnd=OFF\nTrimtape=OFF\nCompress=OFF\nVladst=OFF\n"
            "Brightness=0\nContrast=0\nHalftone=ERROR\nMirrorPrinting=OFF\nRotatePrinting=OFF\nPeeler=OFF\n"
            "Quality=SPEED\nResolution=300\nFeed=0\nMediaSize=102x152\nCollate=OFF\n");
    // The rc file's MediaSize must match a key here, and the custom label's key and name must
    // match the definition file's line below.
    PutFile(inf + "paperinf" + kJobModel + "qb1",
            "102x152/102mm x 152mm:\t48\t64\n"
            "62X1/62mm:\t32\t0\n"
            "VdL0A1E01E73A5C/Fuzz Label:\t40\t24\n");
    PutFile(inf + "vd" + kJobModel + "func", "[CustomTape]\nVdL0A1E01E73A5C/Fuzz Label\n");
}

}  // namespace fuzz
