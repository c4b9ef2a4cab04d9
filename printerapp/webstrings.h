// Labels of the web interface for what PAPPL shows by keyword: the vendor
// options and every model's media (PAPPL would show a label's size in
// inches only, so two labels of one size looked alike).
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <vector>

#include "printerapp/media.h"

// The English strings ("key" = "text";) of the vendor options and of media.
std::string WebStrings(const std::vector<Medium>& media);

// Adds the strings of every model's media and the vendor options to the
// system's English localization.
void AddWebStrings(pappl_system_t* system);
