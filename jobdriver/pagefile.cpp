// The job's page file: pieces of the page written at their place in a
// nameless file, read back through a stream of the file's first bytes.
#include "jobdriver/pagefile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "common/safefile.h"

namespace {

// Pages reach the file and come back from it in pieces this large.
constexpr size_t kPieceBytes = 256 * 1024;

}  // namespace

PageFile::~PageFile()
{
    // The file has no name: what it holds goes with it.
    CloseReader();
    if (fd_ >= 0)
        (void)close(fd_);
}

int PageFile::Open(const std::string& directory)
{
    const std::string path = directory + "/pages";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    (void)unlink(path.c_str());
    writeBuffer_.reset(new (std::nothrow) char[kPieceBytes]);
    readBuffer_.reset(new (std::nothrow) char[kPieceBytes]);
    if (writeBuffer_ == nullptr || readBuffer_ == nullptr) {
        (void)close(fd);
        errno = ENOMEM;
        return -1;
    }
    fd_ = fd;
    return 0;
}

bool PageFile::Flush()
{
    if (fd_ < 0 || failed_)
        return false;
    if (buffered_ > 0 && WriteAllAt(fd_, writeBuffer_.get(), buffered_, written_) != 0) {
        failed_ = true;
        return false;
    }
    written_ += static_cast<off_t>(buffered_);
    highWater_ = std::max(highWater_, written_);
    buffered_ = 0;
    return true;
}

bool PageFile::Write(std::span<const uint8_t> bytes)
{
    if (fd_ < 0 || failed_)
        return false;
    while (!bytes.empty()) {
        const size_t piece = std::min(bytes.size(), kPieceBytes - buffered_);
        std::memcpy(writeBuffer_.get() + buffered_, bytes.data(), piece);
        buffered_ += piece;
        bytes = bytes.subspan(piece);
        if (buffered_ == kPieceBytes && !Flush())
            return false;
    }
    return true;
}

FILE* PageFile::ReadWritten()
{
    if (!Flush())
        return nullptr;
    // A new stream each time: one that had read the file before could hand
    // out bytes of the earlier page from its buffer.
    CloseReader();
    const cookie_io_functions_t functions{ReadCookie, nullptr, SeekCookie, nullptr};
    reader_ = fopencookie(this, "rb", functions);
    if (reader_ == nullptr)
        return nullptr;
    // A stream of the application's own reads byte by byte without a buffer.
    std::setvbuf(reader_, readBuffer_.get(), _IOFBF, kPieceBytes);
    readable_ = written_;
    readAt_ = 0;
    return reader_;
}

void PageFile::Restart()
{
    buffered_ = 0;
    written_ = 0;
    readable_ = 0;
    failed_ = false;
}

void PageFile::CloseReader()
{
    if (reader_ != nullptr)
        (void)std::fclose(reader_);  // read only
    reader_ = nullptr;
}

bool PageFile::Shrink()
{
    Restart();
    highWater_ = 0;
    return fd_ >= 0 && ftruncate(fd_, 0) == 0;
}

ssize_t PageFile::ReadCookie(void* cookie, char* buffer, size_t size)
{
    auto* file = static_cast<PageFile*>(cookie);
    const off_t left = file->readable_ - file->readAt_;
    if (left <= 0)
        return 0;
    const size_t wanted = std::min(size, static_cast<size_t>(left));
    ssize_t got;
    do {
        got = pread(file->fd_, buffer, wanted, file->readAt_);
    } while (got < 0 && errno == EINTR);
    if (got > 0)
        file->readAt_ += got;
    return got;
}

int PageFile::SeekCookie(void* cookie, off64_t* offset, int whence)
{
    auto* file = static_cast<PageFile*>(cookie);
    off64_t base = 0;
    if (whence == SEEK_CUR)
        base = file->readAt_;
    else if (whence == SEEK_END)
        base = file->readable_;
    else if (whence != SEEK_SET)
        return -1;
    const off64_t at = base + *offset;
    if (at < 0)
        return -1;
    file->readAt_ = static_cast<off_t>(at);
    *offset = at;
    return 0;
}
