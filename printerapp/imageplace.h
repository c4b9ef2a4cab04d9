// An image placed on the label as PAPPL's papplJobFilterImage places it,
// line for line the same, with the columns each line samples worked out
// once per image instead of pixel by pixel on every line: the image's
// scaling and centring within the margins (print-scaling), its turn
// (orientation-requested), and the job's copies, through the driver's
// raster callbacks.
#pragma once

#include <pappl/pappl.h>

#include <cstdint>
#include <vector>

// The resolution taken for an image without one printed at its own size
// (print-scaling none): a typical screenshot fits a letter or A4 page.
constexpr int kDefaultImagePpi = 200;

// Where the image's pixels go on the page, in PAPPL's terms: the output
// columns [xstart, xend) and lines [ystart, yend) in dots, and how the
// source is stepped through (offsets in bytes of the image) for each dot.
struct ImageGeometry {
    bool valid = false;  // false: the margins leave no room ("Invalid media size")
    int ileft = 0, itop = 0, iwidth = 0, iheight = 0;
    long base = 0;       // offset of the first pixel read (the turned image's top left)
    int imgWidth = 0, imgHeight = 0;
    int xdir = 0, ydir = 0;
    int xsize = 0, ysize = 0;
    int xstart = 0, xend = 0, ystart = 0, yend = 0;
    int xmod = 0, xstep = 0, ymod = 0, ystep = 0;
};

// Works out the placement of a grey image of width x height pixels at ppi
// (0: none given) on the options' page. Like PAPPL it settles the options'
// orientation (none becomes portrait or landscape, then portrait once the
// image is turned) and an automatic print-scaling.
ImageGeometry PlaceImageGeometry(pappl_pr_options_t& options, int width, int height, int ppi);

// One line of the page: the source offset and horizontal error of each
// output column from the first written one.
struct ImageColumns {
    int first = 0;                  // first output column written
    std::vector<long> offset;       // from the line's first source pixel
    std::vector<int> error;         // the horizontal error before each column
    long lowest = 0, highest = 0;   // the least and greatest offset
    bool contiguous = false;        // each column takes the pixel after the one before
};

ImageColumns PlaceImageColumns(const ImageGeometry& geometry);

// Prints a grey image (one byte per pixel, top row first) with the job's
// options: what papplJobFilterImage does for an 8-bit page, which it is
// left to for any other. True on success.
bool PrintGreyImage(pappl_job_t* job, pappl_device_t* device, pappl_pr_options_t* options, const uint8_t* pixels,
                    int width, int height, int ppi, bool smoothing);
