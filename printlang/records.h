// The printer language's run-time records: the job parameters the commands
// and the raster encoder read, the job output state (spool and init files)
// and the send buffer.
#pragma once

#include <cstdint>
#include <cstdio>

#include "printlang/media.h"

struct PrintJobParams {
    char szModelName[32];
    int16_t nReserved;
    const MediaRecord* pMedia;          // a listed medium, or customMedia
    MediaRecord customMedia;            // the custom label's medium, when one is chosen
    char szCustomMedia[512];            // the custom label's key; empty for a listed medium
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

// The encoded raster bytes of a sheet on their way into its spool file.
struct SendBuffer {
    int32_t nModel;
    uint8_t* pData;
    int32_t nUsed;
};
