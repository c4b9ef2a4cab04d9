// The custom label record builder shared by the filter and the LPRng paper
// size tool.
#include "filter/labelrecord.h"
