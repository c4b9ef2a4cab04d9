// The test label of PAPPL's "Print Test Page": a PNG of the printer's loaded
// medium at 300 dpi, printed through the normal job path.
#pragma once

#include <pappl/pappl.h>

#include <cstddef>
#include <string>
#include <string_view>

// Where test labels are written (the spool directory: PAPPL removes a job's
// file there once the job is done).
void SetTestPageFolder(const std::string& folder);

// Whether a job's file is a test label written here.
bool IsTestLabelFile(std::string_view path);

// Writes the test label of a medium of width x length (hundredths of mm) to
// path. Returns 0, or an errno value.
int WriteTestLabel(const std::string& path, int widthHmm, int lengthHmm);

// The driver's testpage_cb: writes the label for the printer's loaded medium
// and returns its path in buffer, or nullptr on failure.
const char* TestPageCallback(pappl_printer_t* printer, char* buffer, size_t size);
