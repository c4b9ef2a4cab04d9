// The block buffer: anonymous memory mapped with its pages present.
#include "filter/blockbuffer.h"

#include <sys/mman.h>

uint8_t* BlockBuffer::Get(size_t bytes)
{
    if (bytes <= size_)
        return data_;
    Release();
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (data == MAP_FAILED)
        return nullptr;
    data_ = static_cast<uint8_t*>(data);
    size_ = bytes;
    return data_;
}

void BlockBuffer::Release()
{
    if (data_ != nullptr)
        munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}
