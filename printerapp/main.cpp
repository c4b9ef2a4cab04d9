// quilby: the Printer Application of the label printers.
#include <malloc.h>
#include <pappl/pappl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "printerapp/driver.h"
#include "printerapp/listen.h"
#include "printerapp/passwd.h"
#include "printerapp/system.h"
#include "printerapp/threadstack.h"

int main(int argc, char* argv[])
{
    // The print filter writes into a work file that is sent to the device
    // once the filter has ended: its wait for the printer to take the last
    // data (2 s) would only hold every job up.
    setenv("VD_END_WAIT_MS", "0", 1);
    // A server prints job after job: the memory a job gives back stays with
    // the process for the next one (up to 16 MB an arena), instead of
    // returning to the kernel and being faulted in again, cleared, at every
    // job. Blocks of up to 8 MB come from the heap for the same reason.
    mallopt(M_MMAP_THRESHOLD, 8 << 20);
    mallopt(M_TRIM_THRESHOLD, 16 << 20);
    if (argc > 1 && std::strcmp(argv[1], "passwd") == 0)
        return RunPasswd(argc - 2, argv + 2);
    if (!UseServiceSocketFolder())
        return 1;
    // Before PAPPL creates its first thread.
    if (const int error = UseLargeThreadStacks(); error != 0)
        std::fprintf(stderr, "quilby: unable to set the thread stack size: %s\n", std::strerror(error));
    auto& drivers = const_cast<std::vector<pappl_pr_driver_t>&>(PaplDriverList());
    return papplMainloop(argc, argv, "1.0", "Quilby label printers", static_cast<int>(drivers.size()),
                         drivers.data(), AutoAddCallback, DriverCallback, nullptr, nullptr, SystemCallback, nullptr,
                         nullptr);
}
