// A made-up shipping label drawn into colour samples: the parts of a real
// label that cost the filter differently (white space, solid black, fine
// bars, soft greys, pure colours) in proportions like a real one.
#include "bench/labelpage.h"

#include <algorithm>

namespace vdbench {

namespace {

// Draws a fixed mixture of label sections into an RGB buffer that starts out white. LabelSamples
// makes one Canvas and one Random and passes both by reference from section to section, so each
// helper that draws at random continues the same sequence. The order of those calls is therefore
// part of the result: an added or moved random draw changes everything random after it. Pixels go
// through Set, which clips, so a section may run off the canvas. Take moves the buffer out and
// ends the canvas's use.
class Canvas {
public:
    Canvas(int width, int lines) : width_(width), lines_(lines), samples_(3 * size_t(width) * size_t(lines), 255) {}

    void Set(int x, int y, uint8_t r, uint8_t g, uint8_t b)
    {
        if (x < 0 || y < 0 || x >= width_ || y >= lines_)
            return;
        uint8_t* p = &samples_[3 * (size_t(y) * size_t(width_) + size_t(x))];
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
    void Box(int x0, int y0, int w, int h, uint8_t r = 0, uint8_t g = 0, uint8_t b = 0)
    {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                Set(x, y, r, g, b);
    }
    int Width() const { return width_; }
    int Lines() const { return lines_; }
    std::vector<uint8_t> Take() { return std::move(samples_); }

private:
    int width_;
    int lines_;
    std::vector<uint8_t> samples_;
};

class Random {
public:
    explicit Random(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    uint32_t Next(uint32_t below)
    {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every platform.
        // The shift drops the low bits, which repeat soonest in this kind of generator. The
        // divisor below must not be 0.
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) % below;
    }

private:
    uint32_t state_;
};

// A line of text: glyphs of strokes in a cell, words apart.
void TextLine(Canvas& c, Random& rnd, int x, int y, int size, int chars)
{
    const int cell = size * 3 / 5;
    const int stroke = std::max(2, size / 8);
    for (int i = 0; i < chars; ++i, x += cell) {
        if (rnd.Next(6) == 0)
            continue;  // a space
        // Each of the six bits switches one stroke on. With size 36 the cell is 21 dots and the
        // stroke 4, so the right-hand stroke covers dots 13 to 16 and leaves 4 white dots before
        // the next glyph.
        const uint32_t shape = rnd.Next(64);
        if (shape & 1)
            c.Box(x, y, stroke, size);
        if (shape & 2)
            c.Box(x + cell - stroke * 2, y, stroke, size);
        if (shape & 4)
            c.Box(x, y, cell - stroke, stroke);
        if (shape & 8)
            c.Box(x, y + size / 2, cell - stroke, stroke);
        if (shape & 16)
            c.Box(x, y + size - stroke, cell - stroke, stroke);
        if (shape & 32)
            c.Box(x + cell / 3, y, stroke, size);
    }
}

void BarCode(Canvas& c, Random& rnd, int x, int y, int w, int h)
{
    int end = x + w;
    while (x < end) {
        int bar = 3 + int(rnd.Next(4)) * 3;
        int gap = 3 + int(rnd.Next(4)) * 3;
        // Bars are 3, 6, 9 or 12 dots wide; the last one is cut at the end so that the code keeps
        // its width.
        c.Box(x, y, std::min(bar, end - x), h);
        x += bar + gap;
    }
}

void MatrixCode(Canvas& c, Random& rnd, int x, int y, int modules, int module)
{
    // The left column and the bottom row are solid. The random draw comes first in the condition,
    // so each module uses up one number whether or not it is on an edge.
    for (int my = 0; my < modules; ++my)
        for (int mx = 0; mx < modules; ++mx)
            if (rnd.Next(2) == 0 || mx == 0 || my == modules - 1)
                c.Box(x + mx * module, y + my * module, module, module);
}

// A round colour logo and a photo of soft greys beside it.
void LogoAndPhoto(Canvas& c, int x, int y, int size)
{
    const int r = size / 2;
    for (int dy = -r; dy < r; ++dy)
        for (int dx = -r; dx < r; ++dx)
            if (dx * dx + dy * dy < r * r) {
                const bool ring = dx * dx + dy * dy > (r - 12) * (r - 12);
                c.Set(x + r + dx, y + r + dy, ring ? 200 : 20, ring ? 30 : 90, ring ? 30 : 180);
            }
    const int px = x + size + 40;
    for (int dy = 0; dy < size; ++dy)
        for (int dx = 0; dx < size * 3 / 2; ++dx) {
            // A left-to-right ramp plus a small diagonal pattern; the next line adds a slow
            // vertical ramp. For size 220, dx 328 and dy 219 give 60 + 129 + 48 + 27 = 264, which
            // without the limit of 255 would wrap to a nearly black 8.
            const int shade = 60 + (dx * 130) / (size * 3 / 2) + ((dx / 7 + dy / 5) % 9) * 6;
            const uint8_t v = static_cast<uint8_t>(std::min(255, shade + dy / 8));
            c.Set(px + dx, y + dy, v, v, v);
        }
}

}  // namespace

std::vector<uint8_t> LabelSamples(int width, int lines, uint32_t seed)
{
    Canvas c(width, lines);
    Random rnd(seed);
    const int margin = 24;
    const int inner = width - 2 * margin;
    // Each section of a 1800-line label repeats further down a longer page.
    for (int top = 0; top < lines; top += 1800) {
        c.Box(margin, top + margin, inner, 6);
        c.Box(margin, top + 1770, inner, 6);
        LogoAndPhoto(c, margin + 16, top + 50, 220);
        c.Box(margin, top + 300, inner, 4);
        for (int row = 0; row < 6; ++row)
            TextLine(c, rnd, margin + 20, top + 330 + row * 52, 36, inner / 22 - 2);
        c.Box(margin, top + 660, inner, 4);
        TextLine(c, rnd, margin + 20, top + 700, 90, 14);
        BarCode(c, rnd, margin + 60, top + 840, inner - 120, 260);
        for (int row = 0; row < 3; ++row)
            TextLine(c, rnd, margin + 20, top + 1140 + row * 44, 30, inner / 18 - 2);
        MatrixCode(c, rnd, margin + 40, top + 1320, 33, 12);
        for (int row = 0; row < 8; ++row)
            TextLine(c, rnd, margin + 480, top + 1330 + row * 48, 32, 30);
        c.Box(margin + 20, top + 1740, inner - 40, 10, 90, 90, 90);
    }
    return c.Take();
}

std::string PageHeader(int width, int lines)
{
    return "P6\n" + std::to_string(width) + " " + std::to_string(lines) + "\n255\n";
}

}  // namespace vdbench
