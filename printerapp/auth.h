// Administration login of the Printer Application: a password file of salted
// hashes (crypt(3), yescrypt) and PAPPL's authentication callback over it.
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <string_view>

// Sets (or replaces) user's password in the file: one "user:hash" line per
// user, the file written through a temporary with mode 0600; a new file
// belongs to the owner of its folder. Returns 0, or an errno value (EINVAL
// for a user name with ':' or a line break, or an empty password).
int SetPassword(const std::string& file, std::string_view user, std::string_view password);

// Whether the file names user with this password. A missing file, an
// unknown user and a wrong password all answer false.
bool CheckPassword(const std::string& file, std::string_view user, std::string_view password);

// Whether the file holds at least one user.
bool HasPasswords(const std::string& file);

// Whether this IPP operation changes the printers or the system (PAPPL
// checks some of them only against the printers' print group).
bool IsAdminOperation(ipp_op_t op);

// Whether this IPP operation acts on one job (cancel, hold, release, its
// attributes, its documents): open to everyone who may print.
bool IsJobOperation(ipp_op_t op);

// Installs the authentication callback: administration needs a user and
// password of the file (HTTP Basic) on loopback; printing and reading do not.
// PAPPL asks it before every request on a network listener (never on the
// local socket), so it also answers job requests' unsupported vendor values
// (jobcheck.h) and narrows Find-Devices to what can be listed (devicelist.h).
void InstallAuth(pappl_system_t* system, const std::string& file);
