// The home pages of the web interface: the system's ("/") and each
// printer's ("/ipp/print/<name>/"). PAPPL 1.3.1's own printer page takes its
// actions without a login and shows its form session value to everyone;
// these pages show the printers' status to every visitor, and the forms
// (pause, resume, hold new jobs, test label, default printer) only to a
// logged-in administrator, whose POST is checked again.
#pragma once

#include <pappl/pappl.h>

// Serves "/" of the system instead of PAPPL's page (before papplSystemRun).
void AddSystemHomePage(pappl_system_t* system);

// Serves the printer's home page instead of PAPPL's: called from the
// printer creation callback, before PAPPL adds its own page for the path.
void AddPrinterHomePage(pappl_printer_t* printer);
