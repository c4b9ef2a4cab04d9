// The one lock around the settings code: the settings record, its item
// table and the custom medium record are process-wide, and PAPPL runs the
// jobs of different printers on different threads.
#pragma once

#include <mutex>

std::mutex& SettingsMutex();
