// Where the Printer Application listens: loopback and its local socket
// unless listen-hostname names other addresses.
#pragma once

#include <pappl/pappl.h>

#include <sys/types.h>

#include <string>

// Whether a listen-hostname value keeps the server on loopback (empty: the
// default, 127.0.0.1, ::1, localhost).
bool ListensOnLoopbackOnly(const std::string& listen);

// Adds the TCP listeners: listen as given (a name, an address, "*" for every
// address), or 127.0.0.1 and [::1] (when the machine has IPv6) when empty.
// Returns false when none could be added.
bool AddTcpListeners(pappl_system_t* system, const std::string& listen);

// A server that does not run as root also listens on $SNAP_COMMON/quilby.sock,
// where the sub-commands look for a system server (PAPPL's own socket of a
// non-root server carries its user id).
void AddServiceSocket(pappl_system_t* system);

// Why a folder (its mode and owner, by lstat) may not hold the local socket
// of user's server: not a folder, owned by neither user nor root, or
// writable by its group or others; "" when it may.
std::string SocketFolderFault(mode_t mode, uid_t owner, uid_t user);

// The folder of the system server's local socket when SNAP_COMMON is unset:
// /run/quilby, made by the service, or here with mode 0700 when root runs
// quilby without it. Sets SNAP_COMMON to it, so that the server and the
// sub-commands meet there and no other user reaches root's socket. A folder
// SocketFolderFault finds fault with is not used: a user's quilby keeps
// PAPPL's own socket of that user (true), root's refuses to run (false),
// each saying why on standard error.
bool UseServiceSocketFolder();
