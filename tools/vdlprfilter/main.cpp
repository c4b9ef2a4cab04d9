// vdlprfilter: the input filter of an LPRng queue (installed per model as
// lpd/vdlprfilter_<model>): PostScript or PDF in, printer commands out.
#include <cstdio>

#include "tools/vdlprfilter/lprjob.h"

int main(int /*argc*/, char** argv)
{
    // The spooler's own options (-P, -w, -l, -x, -y, -K ...) steer nothing:
    // the model comes from the program name, the settings from its rc file.
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    return vdlpr::RunInputFilter(argv[0]);
}
