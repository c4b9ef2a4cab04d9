// The job's page file: a file without a name that holds the page being
// placed, written in large pieces and read back by the printer language as
// a stream that ends where the page ends. It is written over from its start
// for every page instead of being emptied, so a server that keeps one for
// the jobs of a printer writes each page into memory the kernel already
// holds for the file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

class PageFile {
public:
    PageFile() = default;
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;
    ~PageFile();

    // Makes the file in directory (private, and without a name once open).
    // 0, or -1 with errno.
    [[nodiscard]] int Open(const std::string& directory);
    bool IsOpen() const { return fd_ >= 0; }

    // Adds bytes to the page; false when the file does not take them.
    [[nodiscard]] bool Write(std::span<const uint8_t> bytes);
    // Writes what Write gathered into the file. False on a failure.
    [[nodiscard]] bool Flush();

    // The bytes written since the last Restart, as a stream read from their
    // start and ending with them, valid until the next ReadWritten. nullptr
    // on a failure.
    FILE* ReadWritten();
    // The next bytes written start at the file's start; the stream ends.
    void Restart();

    // The largest page the file has held, in bytes.
    off_t HighWater() const { return highWater_; }
    // Gives the file's room back; the next page starts at its start.
    [[nodiscard]] bool Shrink();

private:
    static ssize_t ReadCookie(void* cookie, char* buffer, size_t size);
    static int SeekCookie(void* cookie, off64_t* offset, int whence);
    void CloseReader();

    int fd_ = -1;
    std::unique_ptr<char[]> writeBuffer_;
    size_t buffered_ = 0;
    off_t written_ = 0;    // bytes of the current page in the file
    off_t readable_ = 0;   // where the stream ends
    off_t readAt_ = 0;     // the stream's position in the file
    off_t highWater_ = 0;
    bool failed_ = false;  // a write failed: the page is incomplete
    FILE* reader_ = nullptr;
    std::unique_ptr<char[]> readBuffer_;
};
