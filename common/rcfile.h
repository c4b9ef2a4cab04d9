// The rc file of current settings and the option definition file: line
// reading, loading into RcInfo, the custom label list and the rewrite.
#pragma once

#include <cstdio>
#include <vector>

#include "common/params.h"

constexpr int kLineSize = 1024;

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

int LoadRcFile(const char* path, RcInfo* pRcInfo);
int LoadFuncFile(const char* path, RcInfo* pRcInfo, CustomTapeList& list);
bool ParseCustomTapeLine(const char* line, char* nameOut, char* specIdOut);
void AddCustomTape(CustomTapeList& list, const char* name, const char* specId);
int SaveRcFile(const char* path, const RcInfo* pRcInfo, const CustomTapeList& list);
