// Sharp edges for halftoned pages: grey pixels at a strong edge (near-black
// and near-white within two pixels) become pure black or white by a 50 %
// threshold, so that a
// barcode scaled to the head's grid prints with clean module edges; every
// other pixel is left to the print filter's halftone method. Rows go in and
// out in order, two rows behind, so that any front end that makes the grey
// (P5) or colour (P6) rows of a page can pass them through on the way to the
// print filter; a row leaves in the form it came in.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// Takes one row of the page. False when the write fails.
using PageRowWriter = std::function<bool(std::span<const uint8_t>)>;

// Ink values (0 white to 255 black) that count as near-white and
// near-black for the edge decision.
constexpr uint8_t kEdgeNearWhite = 48;
constexpr uint8_t kEdgeNearBlack = 207;
// A pixel at an edge becomes black from this ink on: the 50 % threshold of
// the print filter's binary method, so that edges come out as that method
// prints them, whatever halftone the rest of the page gets.
constexpr uint8_t kEdgeHalfInk = 128;

// What becomes of one pixel given its ink and the least and greatest ink in
// the window around it: -1 left alone, 0 pure white, 255 pure black. Only a
// grey pixel (neither near-white nor near-black) changes.
int EdgeDecision(uint8_t ink, uint8_t windowLeast, uint8_t windowMost);

class EdgeSharpener {
public:
    // For rows of width pixels of bytesPerPixel bytes each: 1 grey (one
    // sample), 3 colour (three samples).
    EdgeSharpener(int width, int bytesPerPixel);
    EdgeSharpener(const EdgeSharpener&) = delete;
    EdgeSharpener& operator=(const EdgeSharpener&) = delete;

    // Takes the page's next row (bytesPerPixel x width bytes) and writes the row two
    // before it once its window is complete. False when a write fails.
    bool PushRow(std::span<const uint8_t> row, const PageRowWriter& write);

    // Writes the rows still held (the page's last two) and makes the
    // sharpener ready for the next page. False when a write fails.
    bool Finish(const PageRowWriter& write);

private:
    static constexpr int kRadius = 2;              // window of 5 x 5 pixels
    static constexpr int kSlots = 2 * kRadius + 1;

    struct HeldRow {
        std::vector<uint8_t> pixels; // the row as it came
        std::vector<uint8_t> ink;   // its ink, with two copies of each end pixel beyond the end
        std::vector<uint8_t> least; // least ink over the pixel's 5 columns (padded to whole blocks)
        std::vector<uint8_t> most;  // greatest ink over the same
        bool grey = false;          // a pixel of it may change (neither near-white nor near-black)
        bool extremesMade = false;  // least and most are made for this row
    };

    void TakeRow(std::span<const uint8_t> row, HeldRow& held);
    void MakeExtremes(HeldRow& held);
    bool WriteRow(long y, long last, const PageRowWriter& write);

    int width_;
    int bytesPerPixel_;
    long rows_ = 0;  // rows taken on this page
    HeldRow held_[kSlots];
    std::vector<uint8_t> decided_; // per pixel of the row written: 0 unchanged, 1 white, 2 black
    std::vector<uint8_t> marks_;   // per block of pixels: not 0 when one of them changes
};
