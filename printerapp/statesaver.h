// The state saved soon after every change, with no client needed to wake
// the server's main loop for it.
#pragma once

// Interval between two wake-ups of the main loop, in milliseconds.
constexpr long kStateSaveTickMs = 200;

// Wakes the calling thread (the one that runs the system's main loop)
// every kStateSaveTickMs, so that PAPPL checks its change count and saves
// through the save callback. Returns false (with errno) when the timer
// cannot be set up.
bool StartStateSaveTicks();
