// Job settings: the rc file and the paper information turned into the job
// parameters, and the choice of the medium.
#pragma once

#include <cstdio>

#include "common/params.h"
#include "common/status.h"
#include "filter/records.h"

// Reads the rc file of args into a settings record and makes the job's
// copies, collation and parameters of it: the filter program's settings.
// 0, or the settings' failure code, its message said on standard error.
int LoadJobSettings(PrintJobParams& params, FilterArgs& args);
// The job loop's copy count and collation from a settings record.
void TakeCopySettings(const RcInfo& rcInfo, FilterArgs& args);
// The job parameters of a settings record and the model's paper
// information. Ok, or SelectMedia's failure.
Status BuildJobParams(PrintJobParams& params, RcInfo& rcInfo, FilterArgs& args);
// The medium of the settings record: its paper information line read into
// nWidth and nLength, and pMedia. Ok, or the failure with its fixed text
// (DriverError): kErrCannotOpen (the paper information cannot be read),
// kErrBadPaperInf or kErrNoPaperInf (pMedia is chosen all the same).
Status SelectMedia(const char* paperInfPath, PrintJobParams& params, RcInfo& rcInfo);
