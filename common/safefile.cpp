// Safe file handling: rewrite through a checked, fsynced temporary renamed
// over the original, and exclusive, no-follow creation of work files.
#include "common/safefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace {

constexpr size_t kBufferSize = 64 * 1024;

std::string DirectoryOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Makes the rename itself durable; a failure here loses nothing that was
// visible, so it is not reported.
void SyncDirectory(const std::string& path)
{
    int dir = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

// Gives the new file the owner, group and mode of the file it replaces. Only
// a privileged process can give a file away: an unprivileged one that is
// refused (EPERM) keeps at least the group. Any other failure, or a group
// that cannot be kept, fails: a file the spooler's filter or its owner could
// no longer use must not take the old one's place. Returns 0, or -1 with errno.
int KeepOwnerAndMode(int fd, const struct stat& original)
{
    if (original.st_uid != geteuid() || original.st_gid != getegid()) {
        if (fchown(fd, original.st_uid, original.st_gid) != 0) {
            if (errno != EPERM || geteuid() == 0)
                return -1;
            if (fchown(fd, static_cast<uid_t>(-1), original.st_gid) != 0)
                return -1;
        }
    }
    return fchmod(fd, original.st_mode & 07777);
}

}  // namespace

int CreateExclusiveFile(const std::string& path, mode_t mode, int accessMode)
{
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
        return -1;
    int flags = (accessMode != 0 ? accessMode : O_RDWR) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(path.c_str(), flags, mode);
    if (fd < 0)
        return -1;
    // The exact bits, whatever the umask; a file that cannot get them is
    // not made.
    if (fchmod(fd, mode) != 0) {
        int saved = errno;
        close(fd);
        unlink(path.c_str());
        errno = saved;
        return -1;
    }
    return fd;
}

FILE* CreateExclusiveStream(const std::string& path, mode_t mode)
{
    int fd = CreateExclusiveFile(path, mode);
    if (fd < 0)
        return nullptr;
    FILE* stream = fdopen(fd, "w+b");
    if (stream == nullptr) {
        int saved = errno;
        close(fd);
        unlink(path.c_str());
        errno = saved;
    }
    return stream;
}

namespace {

// Writes all bytes through writeSome(bytes, size, done), one call of write
// or pwrite, continuing after partial writes and retrying EINTR. 0, or -1
// with errno (ENOSPC when a call makes no progress).
template <typename WriteSome>
int WriteFully(const void* data, size_t size, WriteSome writeSome)
{
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t written = writeSome(bytes + done, size - done, done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (written == 0) {
            errno = ENOSPC;
            return -1;
        }
        done += static_cast<size_t>(written);
    }
    return 0;
}

}  // namespace

int WriteAll(int fd, const void* data, size_t size)
{
    return WriteFully(data, size, [fd](const char* bytes, size_t left, size_t) { return write(fd, bytes, left); });
}

int WriteAllAt(int fd, const void* data, size_t size, off_t offset)
{
    return WriteFully(data, size, [fd, offset](const char* bytes, size_t left, size_t done) {
        return pwrite(fd, bytes, left, offset + static_cast<off_t>(done));
    });
}

SafeRewrite::~SafeRewrite()
{
    Abort();
}

int SafeRewrite::Begin(const std::string& target, std::string_view suffix, mode_t newMode)
{
    Abort();
    target_ = target;
    tempPath_ = target + std::string(suffix);
    error_ = 0;
    buffer_.clear();
    buffer_.reserve(kBufferSize);

    struct stat original {};
    bool exists = stat(target.c_str(), &original) == 0;
    mode_t mode = exists ? (original.st_mode & 07777) : newMode;
    fd_ = CreateExclusiveFile(tempPath_, mode & 0777, O_WRONLY);
    if (fd_ < 0)
        return -1;
    if (exists && KeepOwnerAndMode(fd_, original) != 0) {
        int saved = errno;
        Abort();
        errno = saved;
        return -1;
    }
    return 0;
}

int SafeRewrite::FlushBuffer()
{
    if (buffer_.empty() || error_ != 0)
        return error_ != 0 ? -1 : 0;
    if (WriteAll(fd_, buffer_.data(), buffer_.size()) != 0) {
        error_ = errno != 0 ? errno : EIO;
        return -1;
    }
    buffer_.clear();
    return 0;
}

int SafeRewrite::Write(const void* data, size_t size)
{
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    if (error_ != 0) {
        errno = error_;
        return -1;
    }
    if (buffer_.size() + size > kBufferSize && FlushBuffer() != 0)
        return -1;
    if (size >= kBufferSize) {
        if (WriteAll(fd_, data, size) != 0) {
            error_ = errno != 0 ? errno : EIO;
            return -1;
        }
        return 0;
    }
    const char* bytes = static_cast<const char*>(data);
    buffer_.insert(buffer_.end(), bytes, bytes + size);
    return 0;
}

int SafeRewrite::Printf(const char* format, ...)
{
    char line[4096];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length < 0) {
        error_ = EINVAL;
        return -1;
    }
    if (static_cast<size_t>(length) < sizeof line)
        return Write(line, static_cast<size_t>(length));
    std::string longer(static_cast<size_t>(length) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(longer.data(), longer.size(), format, args);
    va_end(args);
    return Write(longer.data(), static_cast<size_t>(length));
}

int SafeRewrite::Commit()
{
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    int failure = 0;
    if (FlushBuffer() != 0)
        failure = error_;
    else if (fsync(fd_) != 0)
        failure = errno;
    int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && rename(tempPath_.c_str(), target_.c_str()) != 0)
        failure = errno;
    if (failure != 0) {
        unlink(tempPath_.c_str());
        errno = failure;
        return -1;
    }
    SyncDirectory(target_);
    return 0;
}

void SafeRewrite::Abort()
{
    if (fd_ < 0)
        return;
    close(fd_);
    fd_ = -1;
    unlink(tempPath_.c_str());
    buffer_.clear();
}

int ReplaceFileContents(const std::string& path, const void* data, size_t size, mode_t newMode)
{
    SafeRewrite rewrite;
    if (rewrite.Begin(path, ".tmp", newMode) != 0)
        return -1;
    if (rewrite.Write(data, size) != 0)
        return -1;
    return rewrite.Commit();
}
