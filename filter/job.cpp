// The job loop and output spooling.
// Placeholder bodies until this room is built; they keep the suite linking.
#include "filter/job.h"

int RunJob(FilterArgs&)
{
    return 1;
}

int CreateCopyFile(char*, size_t)
{
    return -1;
}
