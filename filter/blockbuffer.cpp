// The block buffer: memory of the heap, grown when a sheet needs more.
#include "filter/blockbuffer.h"

#include <new>

uint8_t* BlockBuffer::Get(size_t bytes)
{
    if (bytes <= size_)
        return data_.get();
    data_.reset();
    size_ = 0;
    // Cleared, as fresh pages are: a block's unused bytes read as zero.
    data_.reset(new (std::nothrow) uint8_t[bytes]());
    if (data_ != nullptr)
        size_ = bytes;
    return data_.get();
}
