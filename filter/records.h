// The filter's run-time records: the command line, the job parameters, the
// job output state, the send buffer and the printer function table.
#pragma once

#include <cstdint>
#include <cstdio>

#include "filter/media.h"

struct PrintJobParams;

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

struct PrintJobParams {
    char szModelName[32];
    int16_t nReserved;
    const MediaRecord* pMedia;
    uint8_t nCutLabel;
    int16_t nCompress;
    int16_t nOrientation;
    uint16_t nTapeLength;
    int16_t nFeedDots;
    int16_t nCutAtEnd;
    int16_t nTrimTape;
    int16_t nMirror;
    int16_t nRotate;
    int16_t nPeeler;
    int16_t nQuality;
    int16_t nHalftone;
    int16_t nBrightness;
    int16_t nContrast;
    int16_t nVladst;
    int16_t nSheetNo;
    uint16_t nWidth;
    uint16_t nLength;
    uint16_t nBlockCount;
    int16_t nLastBlockLines;
    uint16_t nBlockIndex;
    uint16_t nLineOffset;
    uint8_t* pBlockData;
    uint16_t nLineBytes;
    uint16_t nBlockLines;
    uint16_t nPrintWidth;
    uint16_t nPrintLength;
};

// Where the sheet being produced goes, and the files around it.
struct JobOutputState {
    FILE* SpoolFile;
    int32_t SpoolFileCount;
    int32_t StopFlag;
    FILE* InitFile;
    int CopyFileFd;
    char CopyFilePath[1024];
};

constexpr int32_t kSendBufferThreshold = 16384;
constexpr int32_t kSendBufferSize = 16448;

struct SendBuffer {
    int32_t nModel;
    uint8_t* pData;
    int32_t nUsed;
};

// Appends length bytes to g_SendBuffer, flushing it into the spool file first
// when they would take it past the threshold. The raster encoder's one way
// into the send buffer; the buffer's other operations are job control's
// (filter/resources.h). Returns 0, or non-zero when the bytes were dropped.
int SendBufferAppend(const int32_t& length, const uint8_t* bytes);

struct PrintFunctionTable {
    int (*StartJob)(PrintJobParams& params);
    int (*EndJob)();
    int (*StartPage)(int sheet);
    int (*EndPage)(int16_t last);
    int (*SendBlock)(PrintJobParams& params);
    int (*FlushBuffer)(SendBuffer& buffer);
};

// The single process-wide instances.
extern FilterArgs g_FilterArgs;
extern PrintJobParams g_JobParams;
extern JobOutputState g_JobOutput;
extern SendBuffer g_SendBuffer;
extern PrintFunctionTable g_PrintFunctions;
