// Listeners of the Printer Application: loopback by default, the local
// socket where the sub-commands find a system server.
#include "printerapp/listen.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "common/paths.h"

namespace {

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

void UseServiceSocketFolder()
{
    const char* folder = std::getenv("SNAP_COMMON");
    if (folder != nullptr && *folder != '\0')
        return;
    const std::string service = ResolvePath(kServiceSocketFolder);
    // PAPPL grants every request on its local socket, which the CUPS library
    // makes mode 0777: root's socket goes into a folder only root may enter,
    // the service's own or one made here for a server started by hand.
    if (getuid() == 0)
        mkdir(service.c_str(), 0700);
    struct stat info {};
    if (lstat(service.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        setenv("SNAP_COMMON", service.c_str(), 1);
}
