// Test support for the filter's printer language: environment overrides that
// are undone at the end of a test, byte strings from hex text, and a spool
// file captured in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vdtest {

// Sets (or with nullptr removes) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        const char* old = std::getenv(name);
        hadOld_ = old != nullptr;
        if (hadOld_)
            old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (hadOld_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool hadOld_ = false;
    std::string old_;
};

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

}  // namespace vdtest
