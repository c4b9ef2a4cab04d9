// The rc file of current settings and the option definition file: line
// reading, loading into RcInfo, the custom label list and the rewrite.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "common/params.h"
#include "common/status.h"

constexpr int kLineSize = 1024;
// Buffers ParseCustomTapeLine fills: a label name of up to 99 characters (two
// hexadecimal length digits below 100) and a 15-character spec id, each with
// its NUL.
constexpr int kTapeNameBufferSize = 100;
constexpr int kSpecIdBufferSize = 16;
// Names and spec ids longer than this are not added to the list.
constexpr int kTapeFieldMax = 32;

struct CustomTapeEntry {
    char szName[33];
    char szSpecId[33];
};

struct CustomTapeList {
    std::vector<CustomTapeEntry> entries;
    int nCustomSelect = -1;  // entry selected for MediaSize, -1 for a standard size
};

// Reads one line (at most size - 1 characters, line feed removed). Returns
// false at end of input or on a read error.
bool ReadLine(char* buffer, int size, FILE* file);
void RemoveBlanks(char* line);

// Reads the rc file into the record. Ok, or the failure (code 1: cannot be
// opened or read; code 5: malformed section line) with the text its caller
// says (Say in common/messages.h); nothing is printed here.
Status LoadRcFile(const char* path, RcInfo* pRcInfo);

// Reads the definition file: allowed values and ranges from its
// [SelectionItem] section, custom label formats from every "VdL" line.
// Ok, or the failure of code 1 when the file cannot be opened or read.
Status LoadFuncFile(const char* path, RcInfo* pRcInfo, CustomTapeList& list);

// Takes one label name and spec id from a custom label line; nameOut holds
// kTapeNameBufferSize bytes, specIdOut kSpecIdBufferSize bytes.
bool ParseCustomTapeLine(const char* line, char* nameOut, char* specIdOut);

// Appends an entry unless the name or spec id is already listed or too long.
void AddCustomTape(CustomTapeList& list, const char* name, const char* specId);

// The rc file's text for the record: section line, then every stored item
// in table order (Language is never written).
std::string FormatRcContent(const RcInfo* pRcInfo, const CustomTapeList& list);

// Rewrites the rc file from the record. The old file stays in place until the
// complete new content replaces it in one step, keeping its permission bits,
// owner and group; during the rewrite it is also reachable under the backup
// name (rc path + ".old"). Ok, or the failure of code 1 with the backup
// path (backup cannot be made) or the rc path (new file cannot be created
// or written).
Status SaveRcFile(const char* path, const RcInfo* pRcInfo, const CustomTapeList& list);
