// Whether a printer's device can be reached, as "printer-state-reasons":
// "offline" while a file: device's folder is missing or a USB printer is
// not plugged in. The printers report no other status over their link, so
// "media-empty" and the like are never claimed.
#pragma once

#include <pappl/pappl.h>

#include <string>

// False when the device of uri can plainly not be opened (a file: folder
// that does not exist or cannot be written, a USB printer not on the bus);
// true for devices that cannot be checked without a job (network sockets).
bool DeviceReachable(const std::string& uri);

// PAPPL's status callback: sets or clears "offline" from DeviceReachable.
bool DeviceStatusCallback(pappl_printer_t* printer);

// Sets or clears "offline" on the printer.
void MarkDeviceReachable(pappl_printer_t* printer, bool reachable);
