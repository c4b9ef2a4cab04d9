// Raster line encoding: one block of ink lines becomes raster line commands
// appended to the send buffer.
#pragma once

#include "filter/records.h"

int SendBlock(PrintJobParams& params);
