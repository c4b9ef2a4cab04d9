// A model's media as IPP sees them: every medium of the model's data files
// (the built-in die-cut labels and tapes, and the custom labels the paper
// size tools added) with its PWG name, size and printable area, read from
// the model's ImagingArea and PaperDimension files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Medium {
    std::string keyword;   // MediaSize keyword or custom label spec id
    std::string pwgName;   // "om_60x80_59.94x80.01mm"
    int widthHmm = 0;      // sheet size in hundredths of millimetres
    int lengthHmm = 0;
    int leftDots = 0;      // printable area's corner from the sheet's left and top edges
    int topDots = 0;
    int rightHmm = 0;      // margins in hundredths of millimetres
    int bottomHmm = 0;
    int leftHmm = 0;
    int topHmm = 0;
    bool tape = false;     // continuous tape: any length up to the tape page
};

// Shortest and longest piece of tape a client may ask for, in hundredths of
// millimetres: the filter's 141-dot minimum and the tape page of 1800 dots.
constexpr int kTapeMinLengthHmm = 1194;
constexpr int kTapeMaxLengthHmm = 15240;

// Reads the model's media. Returns 0, or -1 when a data file cannot be read.
int LoadModelMedia(const std::string& model, std::vector<Medium>& media);

// Reads media from the two files' texts (for the tests).
std::vector<Medium> ParseMedia(std::string_view imagingArea, std::string_view paperDimension);

// The PWG name of a medium of keyword and size.
std::string PwgMediaName(std::string_view keyword, int widthHmm, int lengthHmm);

// The medium a job asks for: its PWG name when listed, else a die-cut
// label of the same size (within 1 mm), else a tape of that width for a
// length the tape takes. nullptr when none fits.
const Medium* FindJobMedium(const std::vector<Medium>& media, std::string_view pwgName, int widthHmm, int lengthHmm);
