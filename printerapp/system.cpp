// The system callback: listeners, spool directory, drivers and the state.
#include "printerapp/system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "printerapp/addprinter.h"
#include "printerapp/auth.h"
#include "printerapp/driver.h"
#include "printerapp/imagefilter.h"
#include "printerapp/jobonce.h"
#include "printerapp/labelpictures.h"
#include "printerapp/listen.h"
#include "printerapp/pdffilter.h"
#include "printerapp/state.h"
#include "printerapp/statesaver.h"
#include "printerapp/testpage.h"
#include "printerapp/webhome.h"
#include "printerapp/webstrings.h"

namespace {

// Works out where the server keeps its files and builds the PAPPL system from that.
// PlacesFromOptions reads the options and fills gaps from the user ID and the environment;
// SystemCallback creates the system with the result and adds listeners, login, pages, filters and
// drivers. The saved state is loaded after these, because restoring a printer needs its driver,
// and the save callback is set after the load. The places stay in a static object that the save
// callback reads later.
constexpr const char* kFooter = "Quilby label printers";

std::string Option(int numOptions, cups_option_t* options, const char* name)
{
    // A missing option becomes an empty string, so callers treat it like one given without a
    // value; a std::string must not be built from null.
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
    // The first one set wins: XDG_CONFIG_HOME, then HOME/.config, then TMPDIR, then /tmp. With
    // only HOME=/home/user set this gives /home/user/.config/quilby.state.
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
    // The user ID keeps servers of different users apart in a shared /tmp: user 1000 gets
    // /tmp/quilby1000.d.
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
    // An empty or unknown name ends here too.
    return PAPPL_LOGLEVEL_WARN;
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
    // atoi gives 0 for a missing or non-numeric port, the same as the field's default.
    places.port = std::atoi(Option(numOptions, options, "server-port").c_str());
    if (places.stateFile.empty())
        places.stateFile = DefaultStateFile();
    if (places.spoolDir.empty())
        places.spoolDir = DefaultSpoolDir();
    if (places.logFile.empty())
        places.logFile.push_back('-');  // standard error (appended: gcc 12 warns falsely on = "-")
    places.authFile = Option(numOptions, options, "auth-file");
    // Needs the state file's default filled in above. /var/lib/quilby.state gives
    // /var/lib/quilby.passwd; for a name without a slash rfind returns npos, npos + 1 wraps to 0,
    // and the result is quilby.passwd in the working directory.
    if (places.authFile.empty())
        places.authFile = places.stateFile.substr(0, places.stateFile.rfind('/') + 1) + "quilby.passwd";
    return places;
}

pappl_system_t* SystemCallback(int numOptions, cups_option_t* options, void*)
{
    static SystemPlaces places;  // the save callback keeps a pointer to it
    places = PlacesFromOptions(numOptions, options);
    // After a restart the directory usually exists: mkdir then fails with EEXIST and leaves its
    // mode alone. Missing parent directories are not made.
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
    InstallLabelPictures(system, places.spoolDir);
    AddWebStrings(system);
    AddSystemHomePage(system);
    AddAddPrinterPage(system);
    AddImageFilters(system);
    // PAPPL takes a non-const driver array, hence the cast; the reference makes data() point into
    // the list itself, not into a local copy that would end with this function.
    auto& drivers = const_cast<std::vector<pappl_pr_driver_t>&>(PaplDriverList());
    papplSystemSetPrinterDrivers(system, static_cast<int>(drivers.size()), drivers.data(), AutoAddCallback, CreatePrinterCallback,
                                 DriverCallback, nullptr);
    papplSystemSetFooterHTML(system, kFooter);
    AddPdfFilter(system, std::atoi(Option(numOptions, options, "pdf-page-seconds").c_str()));
    // The jobs an earlier server started and did not see end, before any
    // job starts.
    JobStarts().UseFolder(places.spoolDir + "/started");
    LoadStateSafely(system, places.stateFile, places.spoolDir);
    // Needs the loaded state: the key is printer ID and job ID, and the test passes only if both
    // are found in the system again.
    JobStarts().KeepLoadedOnly([system](JobStartLedger::JobKey key) {
        pappl_printer_t* printer = papplSystemFindPrinter(system, nullptr, key.first, nullptr);
        return printer != nullptr && papplPrinterFindJob(printer, key.second) != nullptr;
    });
    papplSystemSetSaveCallback(system, SaveStateCallback, &places);
    // PAPPL's main loop runs on this thread: it is woken to save each change.
    if (!StartStateSaveTicks())
        papplLog(system, PAPPL_LOGLEVEL_ERROR,
                 "Unable to wake the main loop for saves: %s; a change is saved when the next client comes.",
                 std::strerror(errno));
    return system;
}
