// Job settings: the rc file and the paper information turned into the job
// parameters, and the choice of the medium.
#pragma once

#include <cstdio>

#include "common/params.h"
#include "filter/records.h"

// Reads the rc file of args into a settings record and makes the job's
// copies, collation and parameters of it. 0, or the settings' failure code.
int LoadJobSettings(PrintJobParams& params, FilterArgs& args);
// The job loop's copy count and collation from a settings record.
void TakeCopySettings(const RcInfo& rcInfo, FilterArgs& args);
// The job parameters of a settings record and the model's paper
// information; failures are said on messages. 0, or the failure's code.
int BuildJobParams(PrintJobParams& params, RcInfo& rcInfo, FilterArgs& args, MessageSink* messages = nullptr);
int SelectMedia(const char* paperInfPath, PrintJobParams& params, RcInfo& rcInfo, MessageSink* messages = nullptr);
