// Stand-in for the start of the CUPS paper size tool in the fuzz targets of
// the LPRng tool: a fuzz target must not start children, and the PPD edit it
// would run is fuzzed on its own.
#include "papertool/lprupdate.h"

int StartCupsTool(const std::string&, const std::vector<std::string>&)
{
    return 0;
}
