// The single process-wide instances of the filter's run-time records.
#include "filter/records.h"

FilterArgs g_FilterArgs{};
PrintJobParams g_JobParams{};
JobOutputState g_JobOutput{nullptr, 0, 0, nullptr, -1, {}};
SendBuffer g_SendBuffer{};
PrintFunctionTable g_PrintFunctions{};
