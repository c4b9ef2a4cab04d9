// The block buffer of a job: the ink lines of one block of a sheet, kept
// from sheet to sheet and grown when a sheet needs more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Taken from the heap: a server printing job after job gets the memory a
// finished job gave back, already present, where fresh pages would be
// faulted in for every job.
class BlockBuffer {
public:
    BlockBuffer() = default;
    BlockBuffer(const BlockBuffer&) = delete;
    BlockBuffer& operator=(const BlockBuffer&) = delete;

    // At least bytes bytes, or nullptr when they cannot be had.
    uint8_t* Get(size_t bytes);

private:
    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0;
};
