// The printer's "Printed Labels" web page: pictures of the labels of its last
// jobs with the medium's outline, shown to the administrator only.
#pragma once

#include <pappl/pappl.h>

#include <string_view>

// Adds the page (<printer>/labels, linked from the printer's pages) and its
// pictures (<printer>/label.png?job=N&label=K).
void AddLabelPages(pappl_printer_t* printer);

// The job and label numbers of a picture's query ("job=N&label=K", in
// either order); false unless both are there as positive numbers and
// nothing else is.
bool ParsePictureQuery(std::string_view query, int& jobId, int& label);
