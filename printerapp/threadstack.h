// The stack of the server's threads. The CUPS library's IPP reader (Debian
// 12's libcups2 2.4.2) reads a collection inside a collection by recursion,
// about 1.1 KB of stack per level and no limit on the depth: a request whose
// collections nest 8 000 deep (200 KB) overflows the default 8 MB stack of
// the client thread that PAPPL reads it in, before any callback of ours.
#pragma once

#include <cstddef>

// The stack of every thread created after UseLargeThreadStacks: room for
// about 55 000 levels (a request of over 1 MB of nothing but nesting).
// Stacks are reserved, not used: a thread touches only what it needs.
constexpr std::size_t kThreadStackBytes = std::size_t{64} << 20;

// Makes kThreadStackBytes the stack of the threads created from now on
// (PAPPL's client, job and device threads). Returns 0 or an errno value.
int UseLargeThreadStacks();
