// The settings record RcInfo and its table of 18 settings items, shared by the
// print filter and the settings tool, with the item access and validation.
#pragma once

#include <array>
#include <cstdint>

constexpr int kParamCount = 18;
constexpr int kMaxItemValues = 40;
// Size of the value buffer ParseParamLine fills: the value of a line of at
// most 1023 characters and its NUL, with room to spare.
constexpr int kParamValueSize = 1025;

// Item indexes in table order. Ids equal the index except Compress (id 6) and
// Vladst (id 5).
enum ParamIndex : int {
    kParamCopies = 0,
    kParamLanguage = 1,
    kParamCutLabel = 2,
    kParamCutAtEnd = 3,
    kParamTrimtape = 4,
    kParamCompress = 5,
    kParamVladst = 6,
    kParamBrightness = 7,
    kParamContrast = 8,
    kParamHalftone = 9,
    kParamMirror = 10,
    kParamRotate = 11,
    kParamPeeler = 12,
    kParamQuality = 13,
    kParamResolution = 14,
    kParamFeed = 15,
    kParamMediaSize = 16,
    kParamCollate = 17,
};

// Item ids as GetParamValue takes them.
enum ParamId : int {
    kIdCompress = 6,
    kIdVladst = 5,
};

// Item types as GetParamType answers them.
enum ParamType : int {
    kTypeSelection = 0,
    kTypeNumerical = 1,
    kTypeLanguage = 2,
    kTypeFixed = 3,
};

struct ParamItem {
    int16_t nId;
    const char* pszRcKey;
    const char* pszOption;             // settings tool switch, or nullptr
    int16_t nItemCount;                // named values; 0 for numerical items
    const char* const* ppszCaption;    // nItemCount captions
    const char* const* ppszRcValue;    // nItemCount keywords
    const int16_t* pnItemValue;        // nItemCount numeric meanings
    std::array<int16_t, kMaxItemValues> nEnable;  // 1 = value allowed
    int16_t nMax;
    int16_t nMin;
    int16_t nValue;
    int16_t nSelect;                   // -1: no standard value selected
};

// The item table as a settings record starts: every item at its first value,
// nothing allowed that a definition file has not allowed.
const std::array<ParamItem, kParamCount>& InitialParamItems();

// A settings record with its own item table. Each job and each program run
// owns one; nothing is shared between two records, so two jobs may hold
// different settings at once. A new record is in its initial state.
struct RcInfo {
    char szPrinterName[32]{};
    int32_t nParamCount = kParamCount;
    std::array<ParamItem, kParamCount> items = InitialParamItems();
    char szCustomMedia[512]{};
};

// Stops the program for a programming error of a caller (an absent record,
// buffer or size): names the parameter and the function on standard error and
// aborts. Active in every build, release builds included.
[[noreturn]] void SettingsAssertionFailed(const char* parameter, const char* function);

inline void RequireArgument(bool present, const char* parameter, const char* function)
{
    if (!present)
        SettingsAssertionFailed(parameter, function);
}

// Base-10 conversion as the settings files use it: leading blanks and a sign
// allowed, stops at the first non-digit, a text without digits is 0; values
// beyond 32 bits are held at the nearest 32-bit limit.
int32_t ConvertDecimal(const char* text);

int GetParamType(int index, const RcInfo* pRcInfo);
int GetParamValue(int id, const RcInfo* pRcInfo);
int SetNumericalParam(int index, const char* pszValue, RcInfo* pRcInfo, int check);
int SetSelectionParam(int index, const char* pszValue, RcInfo* pRcInfo, int check);
int FindParamByOption(const char* pszOption);
// pszValue must hold kParamValueSize bytes; a longer value is cut there.
int ParseParamLine(const char* pszLine, char* pszValue);
int GetParamItemValue(int index, const RcInfo* pRcInfo, char* pszBuf, int nSize);
int IsValueInList(int type, const char* pszValue, const char* pszList);
