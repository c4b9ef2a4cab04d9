// The system callback and the state file written through a temporary.
#include "printerapp/system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/safefile.h"
#include "printerapp/auth.h"
#include "printerapp/driver.h"
#include "printerapp/listen.h"
#include "printerapp/testpage.h"
#include "printerapp/webstrings.h"

namespace {

constexpr const char* kFooter = "Quilby label printers";

std::string Option(int numOptions, cups_option_t* options, const char* name)
{
    const char* value = cupsGetOption(name, numOptions, options);
    return value != nullptr ? value : "";
}

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string DefaultStateFile()
{
    if (getuid() == 0)
        return "/var/lib/quilby.state";
    std::string dir = Environment("XDG_CONFIG_HOME");
    if (dir.empty() && !Environment("HOME").empty())
        dir = Environment("HOME") + "/.config";
    if (dir.empty())
        dir = Environment("TMPDIR").empty() ? "/tmp" : Environment("TMPDIR");
    return dir + "/quilby.state";
}

std::string DefaultSpoolDir()
{
    if (getuid() == 0)
        return "/var/spool/quilby";
    std::string dir = Environment("TMPDIR").empty() ? "/tmp" : Environment("TMPDIR");
    return dir + "/quilby" + std::to_string(getuid()) + ".d";
}

pappl_loglevel_t LogLevel(const std::string& name)
{
    if (name == "debug")
        return PAPPL_LOGLEVEL_DEBUG;
    if (name == "info")
        return PAPPL_LOGLEVEL_INFO;
    if (name == "error")
        return PAPPL_LOGLEVEL_ERROR;
    if (name == "fatal")
        return PAPPL_LOGLEVEL_FATAL;
    return PAPPL_LOGLEVEL_WARN;
}

bool SaveCallback(pappl_system_t* system, void* data)
{
    const auto* places = static_cast<const SystemPlaces*>(data);
    return SaveStateSafely(system, places->stateFile, places->spoolDir);
}

}  // namespace

SystemPlaces PlacesFromOptions(int numOptions, cups_option_t* options)
{
    SystemPlaces places;
    places.stateFile = Option(numOptions, options, "state-file");
    places.spoolDir = Option(numOptions, options, "spool-directory");
    places.listen = Option(numOptions, options, "listen-hostname");
    places.logFile = Option(numOptions, options, "log-file");
    places.logLevel = Option(numOptions, options, "log-level");
    places.port = std::atoi(Option(numOptions, options, "server-port").c_str());
    if (places.stateFile.empty())
        places.stateFile = DefaultStateFile();
    if (places.spoolDir.empty())
        places.spoolDir = DefaultSpoolDir();
    if (places.logFile.empty())
        places.logFile = "-";
    places.authFile = Option(numOptions, options, "auth-file");
    if (places.authFile.empty())
        places.authFile = places.stateFile.substr(0, places.stateFile.rfind('/') + 1) + "quilby.passwd";
    return places;
}

// PAPPL writes its state to a path and checks none of its writes, and the
// CUPS library it writes with opens no descriptor links: it writes into a
// pipe here (a FIFO in a private folder of the spool directory), and only
// the complete text goes to the state file, through a temporary whose every
// call is checked.
static bool StateText(pappl_system_t* system, const std::string& workDir, std::string& text)
{
    std::string folder = workDir + "/state-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr)
        return false;
    const std::string fifo = folder + "/state";
    bool ok = mkfifo(fifo.c_str(), 0600) == 0;
    // Our own writer keeps the reader from seeing an end before PAPPL opens.
    const int reader = ok ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    const int writer = reader >= 0 ? open(fifo.c_str(), O_WRONLY | O_CLOEXEC) : -1;
    ok = writer >= 0 && fcntl(reader, F_SETFL, 0) == 0;
    if (ok) {
        bool readOk = true;
        std::thread drain([&] {
            char buffer[4096];
            for (;;) {
                const ssize_t got = read(reader, buffer, sizeof buffer);
                if (got == 0)
                    break;
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0) {
                    readOk = false;
                    break;
                }
                text.append(buffer, static_cast<size_t>(got));
            }
        });
        ok = papplSystemSaveState(system, fifo.c_str());
        close(writer);
        drain.join();
        ok = ok && readOk;
    } else if (writer >= 0) {
        close(writer);
    }
    if (reader >= 0)
        close(reader);
    unlink(fifo.c_str());
    rmdir(folder.c_str());
    return ok;
}

bool SaveStateSafely(pappl_system_t* system, const std::string& path, const std::string& workDir)
{
    std::string text;
    if (!StateText(system, workDir, text)) {
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to save the state in %s: the state could not be read.",
                 path.c_str());
        return false;
    }
    if (ReplaceFileContents(path, text.data(), text.size(), 0600) != 0) {
        papplLog(system, PAPPL_LOGLEVEL_ERROR, "Unable to save the state in %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

pappl_system_t* SystemCallback(int numOptions, cups_option_t* options, void*)
{
    static SystemPlaces places;  // the save callback keeps a pointer to it
    places = PlacesFromOptions(numOptions, options);
    mkdir(places.spoolDir.c_str(), 0700);
    // TLS only when listening beyond loopback: administration from another
    // host needs it (PAPPL asks such clients to upgrade).
    const auto systemOptions = static_cast<pappl_soptions_t>(
        PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE |
        (ListensOnLoopbackOnly(places.listen) ? PAPPL_SOPTIONS_NO_TLS : PAPPL_SOPTIONS_NONE));
    pappl_system_t* system =
        papplSystemCreate(systemOptions, "Quilby", places.port, "_print,_universal", places.spoolDir.c_str(),
                          places.logFile.c_str(), LogLevel(places.logLevel), nullptr, false);
    if (system == nullptr)
        return nullptr;
    // The main loop adds its local socket itself (below SNAP_COMMON when set).
    if (!AddTcpListeners(system, places.listen)) {
        papplSystemDelete(system);
        return nullptr;
    }
    AddServiceSocket(system);
    InstallAuth(system, places.authFile);
    SetTestPageFolder(places.spoolDir);
    AddWebStrings(system);
    auto& drivers = const_cast<std::vector<pappl_pr_driver_t>&>(PaplDriverList());
    papplSystemSetPrinterDrivers(system, static_cast<int>(drivers.size()), drivers.data(), AutoAddCallback, CreatePrinterCallback,
                                 DriverCallback, nullptr);
    papplSystemSetFooterHTML(system, kFooter);
    papplSystemLoadState(system, places.stateFile.c_str());
    papplSystemSetSaveCallback(system, SaveCallback, &places);
    return system;
}
