// Entry of vdpapertoolcups, which adds a custom label format to a CUPS
// queue's PPD or removes it.
#include "papertool/cupstool.h"

int main(int argc, char** argv)
{
    return RunCupsPaperTool(argc, argv);
}
