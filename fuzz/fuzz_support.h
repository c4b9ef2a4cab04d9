// Shared pieces of the fuzz targets: a private root for VD_SYSROOT, putting
// fuzzed bytes into files, cutting one input into several files, and
// argument lists made from fuzzed bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Creates the private root once (a fresh directory in /dev/shm, else below
// TMPDIR or /tmp),
// sets VD_SYSROOT to it and makes its folder "work" the current directory,
// so that relative paths a target opens stay inside. The root is removed
// when the process exits.
void SetUpPrivateRoot();

// The path of rel below the private root.
std::string RootPath(std::string_view rel);

// Writes the bytes to path (parents created), replacing the file.
void PutFile(const std::string& path, std::string_view content);

// Makes path an empty directory: created when missing, emptied otherwise.
void ResetDirectory(const std::string& path);

// The model the job-side targets print for, and its data files below the
// private root: an rc file, a paper information of small pages (they keep
// every input quick; the sizes of the real data do not change which paths a
// job takes) with one custom label, and the definition file naming it.
constexpr const char* kJobModel = "kx7620em";
void PutJobModelData();

// Cuts the input at each line "=====" into at most count parts; missing
// parts are empty, the last part keeps any further separators.
constexpr std::string_view kPartSeparator = "\n=====\n";
std::vector<std::string_view> SplitParts(const uint8_t* data, size_t size, size_t count);

// An argument list from the input: words separated by NUL bytes, the first
// one the program name. With noSlashes every "/" becomes "_", so that no
// word can name a path outside the current directory.
class ArgumentList {
public:
    ArgumentList(const uint8_t* data, size_t size, bool noSlashes);
    int Count() const { return static_cast<int>(words_.size()); }
    char** Words() { return pointers_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
};

}  // namespace fuzz
