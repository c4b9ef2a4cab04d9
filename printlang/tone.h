// Tone adjustment: the brightness and contrast tables of the job and their
// application to ink values.
#pragma once

#include <cstdint>

using ToneTable = uint8_t[256];

// The job's two tone tables, built once from its brightness and contrast.
struct ToneTables {
    ToneTable brightness = {};
    ToneTable contrast = {};
};

// Fills both tables of a job.
void BuildToneTables(ToneTables& tables, int16_t brightness, int16_t contrast);

// Entry i = i + (c * 255) / 128, limited to 0..255.
void BuildBrightnessTable(ToneTable& table, int16_t brightness);

// Entry i = i + (c * (i - 128)) / 100, limited to 0..255: contrast about 128.
void BuildContrastTable(ToneTable& table, int16_t contrast);

// With brightness not 0, the values 1..254 go through the brightness table
// (no ink and full ink stay); then, with contrast not 0, every value goes
// through the contrast table.
void ApplyTone(const ToneTables& tables, uint8_t* values, int count, int16_t brightness, int16_t contrast);
