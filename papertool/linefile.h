// Line primitives, spec ids and the search of custom label entries in the
// line-based data files and PPDs, with the rewrite of such files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/safefile.h"

// Line buffers of the two tools.
constexpr size_t kCupsLineBufferSize = 1024;
constexpr size_t kLprLineBufferSize = 2048;

// A file is rewritten through "<file>.$$$" beside it.
constexpr const char* kRewriteSuffix = ".$$$";

// A spec id: "VdL", name length (2 hex), width (2 hex), length (3 hex),
// seconds (1 hex) and microseconds (4 hex) of the moment it was made.
constexpr std::string_view kSpecIdPrefix = "VdL";
constexpr size_t kSpecIdLength = 15;
using SpecId = std::array<char, kSpecIdLength + 1>;

// The longest label name an entry may announce, and the widest label whose
// width still fits the two digits of a spec id.
constexpr size_t kMaxEntryNameLength = 99;
constexpr long long kMaxSpecIdWidth = 255;

// Reads one line byte by byte into buffer: stops after a stored "\n", at the
// end of the file, or when buffer has one byte left; NUL-terminates. Returns
// the number of bytes stored (0 at the end of the file). A line longer than
// the buffer comes back in several calls.
size_t fread_line_string(std::span<char> buffer, FILE* file);

// Writes exactly count bytes to the temporary. Returns count, or -1 when the
// temporary can no longer be written.
long fwrite_line_string(const char* buffer, size_t count, SafeRewrite& out);

// A new spec id for a label from the clock, and the same from a given moment.
SpecId MakeSpecId(size_t nameLength, long long width, long long length);
SpecId MakeSpecIdAt(size_t nameLength, long long width, long long length, long long seconds,
                    long long microseconds);

// The custom label key in a line: the first "VdL" starts the spec id, the two
// characters after it give the name length, and the name starts 16
// characters after the prefix (after the id and its "/"). No key when the
// length is not two hex digits, above 99, or runs past the line.
struct LabelKey {
    std::string_view specId;  // the 15 id characters
    std::string_view name;
};
std::optional<LabelKey> FindLabelKey(std::string_view line);

// Which lines a look-up considers.
enum class LookupLines { kEveryLine, kPageSizeLines };

// Finds the first considered line whose key names the label and copies its
// spec id. Returns 1 found, 0 not found, -1 (errno set) when the file cannot
// be opened or read.
int FindLabelSpecId(const std::string& path, std::string_view name, LookupLines lines, size_t bufferSize,
                    SpecId& specId);

// The look-up of the model data files: every line, a file that cannot be
// opened counts as not found. Returns 1 found, 0 not found.
int Lookup_Label(const std::string& path, std::string_view name, SpecId& specId);

// Reads whole lines, line end included, through a fixed buffer; a line longer
// than the buffer is put together from several reads.
class LineReader {
public:
    LineReader(FILE* file, size_t bufferSize);
    // False at the end of the file or on a read error (see Failed).
    bool Next(std::string& line);
    bool Failed() const;

private:
    FILE* file_;
    std::string buffer_;
};

// The output side of a rewrite: lines are copied as they are, new entries
// always start on a line of their own.
class LineWriter {
public:
    explicit LineWriter(SafeRewrite& out) : out_(out) {}
    int Copy(std::string_view line);
    int Entry(std::string_view line);

private:
    SafeRewrite& out_;
    bool atLineStart_ = true;
};

// Called for every line of the file; writes what replaces it. Returns 0, or
// -1 to give up.
using LineEdit = std::function<int(std::string_view line, LineWriter& out)>;
// Called after the last line, to append entries. Returns 0 or -1.
using LineAppend = std::function<int(LineWriter& out)>;

// Rewrites a text file through its temporary "<path>.$$$". The file keeps its
// old content unless the whole new content was written. Returns 0, or -1 with
// errno when the file cannot be opened or read, or the temporary cannot be
// created, written or put in place.
int RewriteLines(const std::string& path, size_t bufferSize, const LineEdit& edit,
                 const LineAppend& append = nullptr);

// Helpers for the edits.
bool StartsWith(std::string_view line, std::string_view prefix);
bool Contains(std::string_view line, std::string_view part);
std::string_view SpecIdText(const SpecId& specId);
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
