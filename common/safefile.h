// Safe file handling for every file the suite writes: rewrite through a
// temporary beside the file, and exclusive, no-follow creation of work files.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Work files hold a user's print data: created exclusively, never through a
// link, readable and writable by the filter's user only.
constexpr mode_t kWorkFileMode = 0600;

// Creates a work file that must not exist: removes a leftover of that name
// (an earlier run's file, or a planted link, which is removed and not
// followed), then creates it with O_CREAT|O_EXCL|O_NOFOLLOW and exactly
// mode. Returns the open descriptor (flags: O_RDWR unless accessMode says
// otherwise) or -1 with errno; a file that cannot get its mode is removed.
int CreateExclusiveFile(const std::string& path, mode_t mode, int accessMode = 0);

// The same as a stream opened for reading and writing ("w+b"); nullptr on failure.
FILE* CreateExclusiveStream(const std::string& path, mode_t mode);

// Writes all bytes, continuing after partial writes and retrying EINTR.
// A write that makes no progress ends the loop. Returns 0, or -1 with errno.
int WriteAll(int fd, const void* data, size_t size);
// The same at offset, through pwrite (the file position stays).
int WriteAllAt(int fd, const void* data, size_t size, off_t offset);

// Replacement of one file through a temporary beside it. Nothing reaches the
// file's path until Commit: the temporary is written completely, every write
// and the close are checked, it is fsynced, given the mode, owner and group of
// the file it replaces, and renamed over it. The path therefore always holds
// either the old content or the complete new content. A rewrite that is not
// committed removes its temporary when it ends.
class SafeRewrite {
public:
    SafeRewrite() = default;
    SafeRewrite(const SafeRewrite&) = delete;
    SafeRewrite& operator=(const SafeRewrite&) = delete;
    ~SafeRewrite();

    // Starts replacing target; the temporary is target + suffix (a leftover
    // of that name is replaced). When target does not exist the new file gets
    // newMode. Returns 0, or -1 with errno when the temporary cannot be made
    // or cannot be given the mode, owner and group of the file it replaces.
    int Begin(const std::string& target, std::string_view suffix, mode_t newMode = 0644);

    // Buffered writes; a failure is remembered and makes Commit fail.
    int Write(const void* data, size_t size);
    int Write(std::string_view text) { return Write(text.data(), text.size()); }
    int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Puts the new content in place. Returns 0, or -1 with errno; on failure
    // the temporary is removed and the target keeps its old content.
    int Commit();

    // Gives up: removes the temporary, leaves the target as it was.
    void Abort();

    bool Active() const { return fd_ >= 0; }
    const std::string& TempPath() const { return tempPath_; }

private:
    int FlushBuffer();

    int fd_ = -1;
    int error_ = 0;
    std::string target_;
    std::string tempPath_;
    std::vector<char> buffer_;
};

// Replaces path with exactly these bytes through a temporary (".tmp" suffix).
// Returns 0, or -1 with errno; on failure the old file is untouched.
int ReplaceFileContents(const std::string& path, const void* data, size_t size, mode_t newMode = 0644);
