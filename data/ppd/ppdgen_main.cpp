// vdppdgen: writes the PPD of one printer model at build time
// ("vdppdgen <model> <tape page length in dots> <output file>").
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/safefile.h"
#include "data/ppd/ppdtext.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: vdppdgen <model> <tape page length in dots> <output file>\n");
        return 2;
    }
    const std::string text = BuildModelPpd(argv[1], std::atoi(argv[2]));
    if (text.empty()) {
        std::fprintf(stderr, "vdppdgen: bad model name %s or tape length %s\n", argv[1], argv[2]);
        return 2;
    }
    if (ReplaceFileContents(argv[3], text.data(), text.size(), 0644) != 0) {
        std::fprintf(stderr, "vdppdgen: %s: %s\n", argv[3], std::strerror(errno));
        return 1;
    }
    return 0;
}
