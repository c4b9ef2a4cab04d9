// The web interface's Add Printer page ("/addprinter"). PAPPL 1.3.1's own
// page lists DNS-SD devices through avahi and aborts the server when no
// avahi daemon answers; this one lists only the kinds that can be listed
// now and also takes any device URI typed in.
#pragma once

#include <pappl/pappl.h>

// Serves "/addprinter" instead of PAPPL's page (before papplSystemRun).
void AddAddPrinterPage(pappl_system_t* system);
