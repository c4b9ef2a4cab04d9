// Sheet start and sheet printing: init file and header, blocks of 512 lines,
// later copies replayed from the copy file, split printing into strips.
#pragma once

#include "filter/records.h"

int BeginSheet(FilterArgs& args, int sheet);
int PrintSheet(FilterArgs& args, int sheet);
int FinishSheet(int last);

// Which copy of the page the next sheet is (0 first); set by the job loop.
extern int g_CopyIndex;
