// quilby's own filters for PNG and JPEG documents: decoded to grey within
// the label's size, checked, then placed on the page by PAPPL's image
// placement (print-scaling, orientation, copies and margins).
#pragma once

#include <pappl/pappl.h>

// Adds the PNG and JPEG filters to the driver's format; PAPPL looks for a
// filter to the driver's format first, so its own filters are not used.
void AddImageFilters(pappl_system_t* system);
