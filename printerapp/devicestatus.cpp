// The device check behind "printer-state-reasons" = "offline".
#include "printerapp/devicestatus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace {

// The file: URI's path, without the query.
std::string FilePath(const std::string& uri)
{
    char scheme[32], userpass[256], host[256], resource[1024];
    int port = 0;
    // A URI that does not parse gives an empty path, which FileDeviceReachable answers with false.
    if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, userpass, sizeof userpass, host,
                        sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
        return "";
    std::string path = resource;
    if (size_t query = path.find('?'); query != std::string::npos)
        path.erase(query);
    return path;
}

// A file: device writes one file per job into a folder, or appends to a file.
bool FileDeviceReachable(const std::string& path)
{
    if (path.empty())
        return false;
    struct stat info {};
    if (stat(path.c_str(), &info) == 0)
        return access(path.c_str(), W_OK) == 0;
    const size_t slash = path.rfind('/');
    // The file would be created in this folder: "/tmp/out" gives "/tmp". For "/out" the slash is
    // at 0 and substr would give an empty name, so the root is named outright.
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && access(folder.c_str(), W_OK | X_OK) == 0;
}

// Carries the wanted URI into the listing callback and the answer back out. The string is only
// pointed at, so it must outlive the listing.
struct UsbSearch {
    const std::string* uri;
    bool found = false;
};

bool MatchUsbDevice(const char*, const char* uri, const char*, void* data)
{
    auto* search = static_cast<UsbSearch*>(data);
    search->found = *search->uri == uri;
    return search->found;  // true ends the listing
}

}  // namespace

bool DeviceReachable(const std::string& uri)
{
    if (uri.starts_with("file:"))
        return FileDeviceReachable(FilePath(uri));
    if (uri.starts_with("usb:")) {
        UsbSearch search{&uri};
        papplDeviceList(PAPPL_DEVTYPE_USB, MatchUsbDevice, &search, nullptr, nullptr);
        return search.found;
    }
    return true;
}

void MarkDeviceReachable(pappl_printer_t* printer, bool reachable)
{
    // What was last set, by printer ID (papplPrinterGetReasons would call
    // the status callback again).
    static std::mutex mutex;
    static std::map<int, bool> offline;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // An ID seen for the first time starts as false, not offline: a first check that succeeds
        // returns quietly, a first one that fails is reported.
        bool& was = offline[papplPrinterGetID(printer)];
        if (was == !reachable)
            return;
        was = !reachable;
    }
    papplLogPrinter(printer, reachable ? PAPPL_LOGLEVEL_INFO : PAPPL_LOGLEVEL_WARN, "%s",
                    reachable ? "The printer is connected again." : "The printer is not connected (offline).");
    // PAPPL takes the reasons to add first, then those to remove.
    papplPrinterSetReasons(printer, reachable ? PAPPL_PREASON_NONE : PAPPL_PREASON_OFFLINE,
                           reachable ? PAPPL_PREASON_OFFLINE : PAPPL_PREASON_NONE);
}

bool DeviceStatusCallback(pappl_printer_t* printer)
{
    const char* uri = papplPrinterGetDeviceURI(printer);
    // A printer without a device URI counts as offline.
    MarkDeviceReachable(printer, uri != nullptr && DeviceReachable(uri));
    // True even while the printer is offline: the result is not the device's state.
    return true;
}
