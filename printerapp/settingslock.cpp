// The settings lock.
#include "printerapp/settingslock.h"

std::mutex& SettingsMutex()
{
    static std::mutex mutex;
    return mutex;
}
