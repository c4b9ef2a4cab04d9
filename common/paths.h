// Resolution of every absolute path the programs use (model directories,
// /var/tmp work files, CUPS PPDs, the debug log) below an optional VD_SYSROOT.
#pragma once

#include <string>
#include <string_view>

// Returns the path as the program must open it. When the environment variable
// VD_SYSROOT is set and not empty, an absolute path is taken below that
// directory; otherwise, and for relative paths, it is returned unchanged.
// Paths a user gives on a command line are used as given and never pass here.
std::string ResolvePath(std::string_view path);

// printf-style formatting of a system path followed by ResolvePath, for the
// fixed path formats such as "/opt/vandrel/Quilby/%s/inf/vd%src".
std::string FormatSystemPath(const char* format, ...) __attribute__((format(printf, 1, 2)));
