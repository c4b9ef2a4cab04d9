// The printer function table and the job and sheet command headers.
#pragma once

#include "filter/records.h"

int SetPrintFunctionTable();
void ClearPrintFunctionTable();

int StartJob(PrintJobParams& params);
int EndJob();
int StartPage(int sheet);
int EndPage(int16_t last);
int FlushBuffer(SendBuffer& buffer);
