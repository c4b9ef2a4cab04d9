// Listeners of the Printer Application: loopback by default, the local
// socket where the sub-commands find a system server.
#include "printerapp/listen.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "common/paths.h"

namespace {

// Turns the configured listen value into PAPPL listeners and settles the folder of the local
// socket. SNAP_COMMON is the state shared between the steps: UseServiceSocketFolder may set it and
// AddServiceSocket reads it. The first therefore has to run earlier, which main ensures by calling
// it ahead of papplMainloop.
constexpr const char* kServiceSocketFolder = "/run/quilby";

// Whether this machine can bind the IPv6 loopback address.
bool HasIpv6Loopback()
{
    const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_loopback;
    // The port stays 0, so the kernel picks a free one and the probe cannot clash with a running
    // server.
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

}  // namespace

bool ListensOnLoopbackOnly(const std::string& listen)
{
    return listen.empty() || listen == "127.0.0.1" || listen == "::1" || listen == "[::1]" || listen == "localhost";
}

bool AddTcpListeners(pappl_system_t* system, const std::string& listen)
{
    // Only a bare ::1 gains brackets here; every other value reaches PAPPL as written.
    if (!listen.empty())
        return papplSystemAddListeners(system, listen == "::1" ? "[::1]" : listen.c_str());
    if (!papplSystemAddListeners(system, "127.0.0.1"))
        return false;
    if (HasIpv6Loopback() && !papplSystemAddListeners(system, "[::1]"))
        papplLog(system, PAPPL_LOGLEVEL_WARN, "Not listening on [::1]: the address could not be bound.");
    return true;
}

void AddServiceSocket(pappl_system_t* system)
{
    const char* folder = std::getenv("SNAP_COMMON");
    if (getuid() == 0 || folder == nullptr || *folder == '\0')
        return;
    const std::string path = std::string(folder) + "/quilby.sock";
    if (!papplSystemAddListeners(system, path.c_str()))
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to listen on %s.", path.c_str());
}

std::string SocketFolderFault(mode_t mode, uid_t owner, uid_t user)
{
    char text[160];
    if (!S_ISDIR(mode))
        return "it is not a folder";
    if (owner != user && owner != 0) {
        std::snprintf(text, sizeof text, "it belongs to user %u, not to %u or root", static_cast<unsigned>(owner),
                      static_cast<unsigned>(user));
        return text;
    }
    if ((mode & (S_IWGRP | S_IWOTH)) != 0) {
        std::snprintf(text, sizeof text, "its group or other users may write into it (mode %04o)",
                      static_cast<unsigned>(mode & 07777));
        return text;
    }
    return "";
}

bool UseServiceSocketFolder()
{
    const char* folder = std::getenv("SNAP_COMMON");
    if (folder != nullptr && *folder != '\0')
        return true;
    const std::string service = ResolvePath(kServiceSocketFolder);
    // PAPPL grants every request on its local socket, which the CUPS library
    // makes mode 0777: root's socket goes into a folder only root may enter,
    // the service's own or one made here for a server started by hand.
    const bool root = getuid() == 0;
    if (root)
        mkdir(service.c_str(), 0700);
    struct stat info {};
    if (lstat(service.c_str(), &info) != 0) {
        // No service folder: a user's server keeps PAPPL's own socket, root
        // has none and refuses below.
        if (!root)
            return true;
        info.st_mode = 0;
    }
    // A folder others may write into lets them put their own socket in its
    // place; one of another user is theirs to change.
    const std::string fault = SocketFolderFault(info.st_mode, info.st_uid, geteuid());
    if (fault.empty()) {
        setenv("SNAP_COMMON", service.c_str(), 1);
        return true;
    }
    if (!root) {
        // A user's server and sub-commands keep PAPPL's own socket, named
        // after the user in the temporary folder.
        std::fprintf(stderr, "quilby: %s is not used for the local socket: %s.\n", service.c_str(), fault.c_str());
        return true;
    }
    // Root's only other socket would be PAPPL's /run/quilby.sock, open to
    // every user.
    std::fprintf(stderr, "quilby: refusing the socket folder %s: %s. Make it a folder of root, mode 0700.\n",
                 service.c_str(), fault.c_str());
    return false;
}
