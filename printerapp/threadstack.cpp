// A larger default stack for the threads PAPPL creates.
#include "printerapp/threadstack.h"

#include <pthread.h>

// Raises the process's default thread stack size to kThreadStackBytes when it is smaller; a larger
// default and threads already running stay as they are.
int UseLargeThreadStacks()
{
    pthread_attr_t attr;
    int error = pthread_getattr_default_np(&attr);
    if (error != 0)
        return error;
    size_t current = 0;
    pthread_attr_getstacksize(&attr, &current);
    if (current < kThreadStackBytes) {
        error = pthread_attr_setstacksize(&attr, kThreadStackBytes);
        if (error == 0)
            error = pthread_setattr_default_np(&attr);
    }
    pthread_attr_destroy(&attr);
    return error;
}
