// The block buffer of a job: the ink lines of one block of a sheet, kept
// from sheet to sheet and grown when a sheet needs more.
#pragma once

#include <cstddef>
#include <cstdint>

// Its pages are made present in one go when it is mapped: touched one by
// one, each would cost the process a page fault.
class BlockBuffer {
public:
    BlockBuffer() = default;
    BlockBuffer(const BlockBuffer&) = delete;
    BlockBuffer& operator=(const BlockBuffer&) = delete;
    ~BlockBuffer() { Release(); }

    // At least bytes bytes, or nullptr when they cannot be had.
    uint8_t* Get(size_t bytes);

private:
    void Release();

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};
