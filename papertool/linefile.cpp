// Line primitives, spec ids and the search of custom label entries in the
// line-based data files and PPDs, with the rewrite of such files.
#include "papertool/linefile.h"

#include <sys/time.h>

#include <cerrno>
#include <cstdarg>
#include <memory>
#include <vector>

#include "common/debuglog.h"

namespace {

// Reads text files line by line, finds label keys in them and rewrites them through a temporary.
// In RewriteLines a LineReader joins buffer-sized pieces into a whole line, the caller's edit
// passes on what is to remain through a LineWriter, and the result is committed only after the
// append step. FindLabelSpecId uses the same reader without writing. MakeSpecIdAt writes the
// layout that FindLabelKey takes apart, so the two must change together. FilePtr closes the input
// on every way out.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The offset of the name from the start of the spec id: the id and its "/".
constexpr size_t kNameOffset = kSpecIdLength + 1;

}  // namespace

size_t fread_line_string(std::span<char> buffer, FILE* file)
{
    // Without this check there would be no byte even for the closing NUL.
    if (buffer.empty())
        return 0;
    size_t count = 0;
    // One byte stays free for the NUL. With a buffer of 4, the line "abcdef" comes back as "abc",
    // "def" and then the newline alone.
    while (count + 1 < buffer.size()) {
        int c = std::getc(file);
        // A read error ends the loop just like the end of the file; only ferror tells them apart,
        // which is why callers ask LineReader::Failed.
        if (c == EOF)
            break;
        buffer[count++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    buffer[count] = '\0';
    return count;
}

long fwrite_line_string(const char* buffer, size_t count, SafeRewrite& out)
{
    if (out.Write(buffer, count) != 0)
        return -1;
    return static_cast<long>(count);
}

SpecId MakeSpecIdAt(size_t nameLength, long long width, long long length, long long seconds,
                    long long microseconds)
{
    SpecId id{};
    // Name length 5, width 62, length 100, second 18 and microsecond 74565 give VdL053E06422345.
    // The masks keep the last three fields to their digits, but %02X is only a minimum, so name
    // length and width must not exceed 255 or the end of the id is cut off.
    std::snprintf(id.data(), id.size(), "%s%02X%02X%03X%01X%04X", kSpecIdPrefix.data(),
                  static_cast<unsigned>(nameLength), static_cast<unsigned>(width),
                  static_cast<unsigned>(length & 0xFFF), static_cast<unsigned>(seconds & 0xF),
                  static_cast<unsigned>(microseconds & 0xFFFF));
    return id;
}

SpecId MakeSpecId(size_t nameLength, long long width, long long length)
{
    struct timeval now {};
    gettimeofday(&now, nullptr);
    return MakeSpecIdAt(nameLength, width, length, now.tv_sec, now.tv_usec);
}

std::optional<LabelKey> FindLabelKey(std::string_view line)
{
    size_t start = line.find(kSpecIdPrefix);
    // Both length digits must be inside the line before they are read. A failed first prefix ends
    // the search; later ones are not tried.
    if (start == std::string_view::npos || line.size() < start + kSpecIdPrefix.size() + 2)
        return std::nullopt;
    int high = HexDigit(line[start + 3]);
    int low = HexDigit(line[start + 4]);
    if (high < 0 || low < 0)
        return std::nullopt;
    size_t nameLength = static_cast<size_t>(high * 16 + low);
    // The name is cut by its announced length, not by a delimiter, so it may itself contain "/" or
    // ":".
    if (nameLength > kMaxEntryNameLength || line.size() < start + kNameOffset + nameLength)
        return std::nullopt;
    // Both views point into the caller's line and are valid only as long as that text is.
    return LabelKey{line.substr(start, kSpecIdLength), line.substr(start + kNameOffset, nameLength)};
}

int FindLabelSpecId(const std::string& path, std::string_view name, LookupLines lines, size_t bufferSize,
                    SpecId& specId)
{
    TraceEnter("paper_size_tool", "Lookup_Label");
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return -1;
    LineReader reader(file.get(), bufferSize);
    std::string line;
    while (reader.Next(line)) {
        if (lines == LookupLines::kPageSizeLines && !StartsWith(line, "*PageSize"))
            continue;
        std::optional<LabelKey> key = FindLabelKey(line);
        if (key && key->name == name) {
            // Clearing first leaves the sixteenth byte NUL, on which SpecIdText relies. When
            // nothing is found, specId is left untouched.
            specId.fill('\0');
            key->specId.copy(specId.data(), kSpecIdLength);
            return 1;
        }
    }
    // Next returns false for a read error too; without this check a half-read file would count as
    // "not found".
    if (reader.Failed()) {
        errno = EIO;
        return -1;
    }
    return 0;
}

int Lookup_Label(const std::string& path, std::string_view name, SpecId& specId)
{
    return FindLabelSpecId(path, name, LookupLines::kEveryLine, kLprLineBufferSize, specId) == 1 ? 1 : 0;
}

LineReader::LineReader(FILE* file, size_t bufferSize) : file_(file), buffer_(bufferSize, '\0') {}

bool LineReader::Next(std::string& line)
{
    line.clear();
    for (;;) {
        size_t count = fread_line_string(buffer_, file_);
        line.append(buffer_.data(), count);
        // A piece that fills the buffer without a newline means the line goes on. With 1024 bytes,
        // a line of 1500 arrives as 1023 and 477.
        if (count == 0 || buffer_[count - 1] == '\n' || count + 1 < buffer_.size())
            break;
    }
    return !line.empty();
}

bool LineReader::Failed() const
{
    return std::ferror(file_) != 0;
}

int LineWriter::Copy(std::string_view line)
{
    if (line.empty())
        return 0;
    if (fwrite_line_string(line.data(), line.size(), out_) < 0)
        return -1;
    atLineStart_ = line.back() == '\n';
    return 0;
}

int LineWriter::Entry(std::string_view line)
{
    // If the last copied line had no newline, one is added so the entry is not glued to it.
    if (!atLineStart_ && Copy("\n") != 0)
        return -1;
    return Copy(line);
}

int RewriteLines(const std::string& path, size_t bufferSize, const LineEdit& edit, const LineAppend& append)
{
    FilePtr in(std::fopen(path.c_str(), "rb"));
    if (!in)
        return -1;
    SafeRewrite out;
    if (out.Begin(path, kRewriteSuffix) != 0)
        return -1;

    // Gives up with the temporary removed and errno kept for the caller's message.
    auto fail = [&out](int error) {
        out.Abort();
        // errno is set after Abort because the clean-up may change it. A callback that gave up
        // without setting errno is reported as EIO.
        errno = error != 0 ? error : EIO;
        return -1;
    };

    LineWriter writer(out);
    LineReader reader(in.get(), bufferSize);
    std::string line;
    while (reader.Next(line)) {
        if (edit(line, writer) != 0)
            return fail(errno);
    }
    // This must come before the commit, or a file cut short by a read error would replace the
    // complete one.
    if (reader.Failed())
        return fail(EIO);
    if (append && append(writer) != 0)
        return fail(errno);
    in.reset();
    return out.Commit();
}

bool StartsWith(std::string_view line, std::string_view prefix)
{
    // substr shortens to what is there, so a line shorter than the prefix compares unequal.
    return line.substr(0, prefix.size()) == prefix;
}

bool Contains(std::string_view line, std::string_view part)
{
    return line.find(part) != std::string_view::npos;
}

std::string_view SpecIdText(const SpecId& specId)
{
    return std::string_view(specId.data());
}

std::string FormatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up args, so the second pass needs its own copy.
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    // A formatting error gives a negative length and, like an empty result, returns an empty
    // string.
    if (length > 0) {
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        text.assign(buffer.data(), static_cast<size_t>(length));
    }
    va_end(again);
    return text;
}
