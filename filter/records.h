// The filter's own run-time records: its command line and the form of the
// page images it reads. The job parameters, output state and send buffer are
// the printer language's (printlang/records.h).
#pragma once

#include <cstdint>
#include <cstdio>

#include "printlang/records.h"

// The two forms of a page image in the input: colour pixels of three samples
// ("P6") or grey pixels of one sample ("P5"), 8 bits each.
enum class PageForm : uint8_t {
    kColour = 0,
    kGrey = 1,
};

struct FilterArgs {
    FILE* pInput;               // page images; standard input by default
    const char* pszPaperInfPath;
    const char* pszRcPath;
    int32_t nCopies;
    int32_t nCollate;
    FILE* pOutput;              // -out file; nullptr means standard output
    PrintJobParams* pJobParams;
    PageForm pageForm;          // form of the page being read from pInput
};
