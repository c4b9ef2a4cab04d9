// Names of the filter's work files in /var/tmp (resolved below VD_SYSROOT),
// each carrying the filter's process id.
#pragma once

#include <string>

std::string SpoolFilePath(int number);   // "/var/tmp/quilbybak_KX6130M_%d_%d"
std::string InitFilePath();              // "/var/tmp/quilbyinitVDLM_%d"
std::string HeaderFilePath();            // "/var/tmp/quilbybak_header_%d"
std::string SplitFilePath();             // "/var/tmp/_vdsplit_page_tmp_%d"
std::string RotationFilePath();          // "/var/tmp/rotate_ras_file_%d"
std::string TrimFilePath();              // "/var/tmp/_trim_page_tmp_%d"
std::string SharedMarkerPath();          // "/var/tmp/Stdshared2005102601"

// Work files hold a user's print data: created exclusively, never through a
// link, readable and writable by the filter's user only.
constexpr unsigned kWorkFileMode = 0600;

// A cancelled job removes its work files from its termination handler,
// which may not build strings: the names are made ready at the job's start.
void PrepareWorkFileNames();

// Removes spool files 0 to spoolCount - 1 and the init, header, split,
// rotation and trim files of this process. Safe inside a signal handler;
// does nothing before PrepareWorkFileNames.
void RemoveWorkFilesFromHandler(int spoolCount);

// Removes every work file in /var/tmp that carries pid in its name: the
// files of a print filter process that has ended (a cancelled job's, which
// it could not remove itself). Its caller must not yet have collected the
// ended process, so that no new process can carry the same id.
void RemoveWorkFilesOf(int pid);
