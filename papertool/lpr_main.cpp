// Entry of vdpapertoollpr, installed once per model under a name with the
// model number: custom label formats in the model's data files and PPD.
#include "papertool/lprtool.h"

int main(int argc, char** argv)
{
    return RunLprPaperTool(argc, argv);
}
