// Test support for the filter's printer language: environment overrides that
// are undone at the end of a test, byte strings from hex text, and a spool
// file captured in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"

namespace vdtest {

using Bytes = std::vector<uint8_t>;

// "1B 69 7A" -> {0x1B, 0x69, 0x7A}; blanks between bytes are optional.
inline Bytes HexBytes(const std::string& text)
{
    Bytes bytes;
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == '\n')
            continue;
        digits.push_back(c);
        if (digits.size() == 2) {
            bytes.push_back(static_cast<uint8_t>(std::stoul(digits, nullptr, 16)));
            digits.clear();
        }
    }
    return bytes;
}

// Bytes as "1B 69 7A" for readable failure messages.
inline std::string Hex(const Bytes& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0)
            text.push_back(' ');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Everything written to a stream so far.
inline Bytes StreamContents(FILE* stream)
{
    std::fflush(stream);
    long end = std::ftell(stream);
    Bytes bytes(end > 0 ? static_cast<size_t>(end) : 0);
    std::rewind(stream);
    if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), stream) != bytes.size())
        bytes.clear();
    std::fseek(stream, 0, SEEK_END);
    return bytes;
}

// The fields of a custom label record; every other byte of it is zero.
struct LabelRecordFields {
    uint8_t energy;
    uint8_t widthMm;
    uint16_t lengthMm;
    int16_t headOffset;
    uint16_t printWidth;
    uint16_t printLength;
    const char* mmText;
    const char* inchText;
    uint16_t pitch;
    uint16_t top;
    uint16_t markOffset;
    uint16_t mark;
    uint8_t kind;
    uint16_t bottom;
    uint8_t option1;
    uint8_t option2;
};

// The 126 record bytes with the fields at their offsets, little-endian.
inline Bytes LabelRecordBytes(const LabelRecordFields& f)
{
    Bytes r(126, 0);
    auto word = [&r](int offset, uint16_t value) {
        r[offset] = static_cast<uint8_t>(value & 0xFF);
        r[offset + 1] = static_cast<uint8_t>(value >> 8);
    };
    r[0] = f.energy;
    r[1] = f.widthMm;
    word(2, f.lengthMm);
    word(5, static_cast<uint16_t>(f.headOffset));
    word(7, f.printWidth);
    word(9, f.printLength);
    std::memcpy(r.data() + 76, f.mmText, std::strlen(f.mmText));
    std::memcpy(r.data() + 92, f.inchText, std::strlen(f.inchText));
    word(110, f.pitch);
    word(114, f.top);
    word(116, f.markOffset);
    word(118, f.mark);
    r[120] = f.kind;
    word(121, f.bottom);
    r[123] = f.option1;
    r[124] = f.option2;
    return r;
}

}  // namespace vdtest
