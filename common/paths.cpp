// Resolution of every absolute path the programs use below an optional
// VD_SYSROOT, so tests and staging installs run on a private root.
#include "common/paths.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

std::string ResolvePath(std::string_view path)
{
    const char* root = std::getenv("VD_SYSROOT");
    if (root == nullptr || *root == '\0' || path.empty() || path.front() != '/')
        return std::string(path);
    std::string resolved(root);
    while (!resolved.empty() && resolved.back() == '/')
        resolved.pop_back();
    resolved.append(path);
    return resolved;
}

std::string FormatSystemPath(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string path;
    if (length > 0) {
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        path.assign(buffer.data(), static_cast<size_t>(length));
    }
    va_end(again);
    return ResolvePath(path);
}
