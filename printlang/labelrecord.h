// The custom label record: the 126-byte description of a label format that
// the printer receives, built from the label's dimensions in millimetres.
#pragma once

#include <array>
#include <cstdint>

// A label's dimensions; lengths in millimetres.
struct LabelGeometry {
    double gap;
    double width;
    double length;
    double top;
    double bottom;
    double left;
    double right;
    double mark;
    double markOffset;
    double resolution;  // dots per inch
    double headWidth;   // dots of the print head
};

constexpr int kLabelRecordSize = 126;
constexpr int kLabelHeaderSize = 6;
constexpr int kLabelTextSize = 16;  // each size text field, terminator included
constexpr int kLabelMmTextOffset = 76;
constexpr int kLabelInchTextOffset = 92;
using CustomLabelRecord = std::array<uint8_t, kLabelRecordSize>;
using LabelRecordHeader = std::array<uint8_t, kLabelHeaderSize>;

// ESC i U w 01 3F: the command that carries the record.
constexpr LabelRecordHeader kLabelRecordHeader = {0x1B, 0x69, 0x55, 0x77, 0x01, 0x3F};

// Media kinds of the record.
enum LabelKind : int {
    kKindContinuous = 0,
    kKindDieCut = 1,
    kKindMarks = 2,
};

// x / 10^p rounded half away from zero, for an integer x (x itself for p 0).
int64_t RoundScaled(int64_t x, int p);

// Computes the record (zeroed by the caller) for the geometry. The header is
// not read. Returns 0.
int BuildCustomLabelRecord(CustomLabelRecord& record, const LabelRecordHeader& header,
                           const LabelGeometry& geometry, int kind, int energy,
                           int energyGiven, uint8_t option1, uint8_t option2);

// Finds the label name of a custom label key in the model's definition file
// and copies it into the 256-byte name buffer (cut to 255 characters): the
// rest of the first line holding the key, from 16 characters after the key's
// start (the spec id and its "/"). Leaves the buffer as it was when the file
// cannot be read, no line holds the key or that line ends too early.
// Returns 0.
constexpr int kLabelNameBufferSize = 256;
constexpr int kLabelNameOffset = 16;
int FindCustomLabelName(const char* key, char* nameBuffer, const char* model);
