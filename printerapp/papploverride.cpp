// PAPPL functions that quilby's program defines over PAPPL's own. PAPPL 1.3.1
// calls its exported functions through the dynamic linker, also from inside
// the library (IPP operations, web pages, the local socket alike), so the
// definition in the program is the one every caller reaches; each one here
// adds quilby's part and calls PAPPL's own, found with dlsym(RTLD_NEXT).
#include <dlfcn.h>
#include <pappl/pappl.h>

#include "printerapp/devicelist.h"
#include "printerapp/pausestate.h"


namespace {

template <typename Function>
Function PapplOwn(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// A pause or resume is no change of the configuration to PAPPL 1.3.1, so it
// would not save the state for it. Setting the printer's limit of active
// jobs to what it is counts as one (PAPPL's public setter does the
// counting), and the main loop saves at its next wake-up.
void CountAsChange(pappl_printer_t* printer)
{
    papplPrinterSetMaxActiveJobs(printer, papplPrinterGetMaxActiveJobs(printer));
}

}  // namespace

// Every device listing: PAPPL's DNS-SD listing aborts the server when no
// avahi daemon answers, so DNS-SD is left out then.
extern "C" bool papplDeviceList(pappl_devtype_t types, pappl_device_cb_t cb, void* data, pappl_deverror_cb_t err_cb,
                                void* err_data)
{
    using List = bool (*)(pappl_devtype_t, pappl_device_cb_t, void*, pappl_deverror_cb_t, void*);
    static const List own = PapplOwn<List>("papplDeviceList");
    if (own == nullptr)
        return false;
    return own(WithoutDnsSdUnlessItAnswers(types), cb, data, err_cb, err_data);
}

// A pause (Pause-Printer, Pause-All-Printers, the printer's web page) is
// noted and counted as a change, so that the state file has it at the next
// save.
extern "C" void papplPrinterPause(pappl_printer_t* printer)
{
    using Pause = void (*)(pappl_printer_t*);
    static const Pause own = PapplOwn<Pause>("papplPrinterPause");
    if (own == nullptr || printer == nullptr)
        return;
    own(printer);
    NotePrinterPaused(papplPrinterGetID(printer), true);
    CountAsChange(printer);
}

// A resume likewise.
extern "C" void papplPrinterResume(pappl_printer_t* printer)
{
    using Resume = void (*)(pappl_printer_t*);
    static const Resume own = PapplOwn<Resume>("papplPrinterResume");
    if (own == nullptr || printer == nullptr)
        return;
    NotePrinterPaused(papplPrinterGetID(printer), false);
    own(printer);
    CountAsChange(printer);
}
