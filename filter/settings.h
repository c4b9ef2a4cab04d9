// Job settings: the rc file and the paper information turned into the job
// parameters, and the choice of the medium.
#pragma once

#include "common/params.h"
#include "filter/records.h"

int LoadJobSettings(PrintJobParams& params, FilterArgs& args);
int BuildJobParams(PrintJobParams& params, RcInfo& rcInfo, FilterArgs& args);
int SelectMedia(const char* paperInfPath, PrintJobParams& params, RcInfo& rcInfo);
