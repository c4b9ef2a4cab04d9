// The image's placement on the page, the same arithmetic as PAPPL 1.3.1's
// papplJobFilterImage (integer steps with an error term, PAPPL's quirks at
// negative starts included), so that a label prints the same dots; the
// columns of a line are reckoned once and each line is a gather.
#include "printerapp/imageplace.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The fitted or filled size of an image of w x h (as turned) within the
// imageable area.
void FitOrFill(pappl_pr_options_t& options, const ImageGeometry& g, int w, int h, int& xsize, int& ysize)
{
    // The width leads first, and the height takes over only when the result breaks the mode. For a
    // 300x600 image in a 600x900 area the width gives 600x1200: fill keeps that and lets the page
    // cut it, while fit goes back to the height and gets 450x900.
    xsize = g.iwidth;
    ysize = xsize * h / w;
    if ((ysize > g.iheight && options.print_scaling == PAPPL_SCALING_FIT) ||
        (ysize < g.iheight && options.print_scaling == PAPPL_SCALING_FILL)) {
        ysize = g.iheight;
        xsize = ysize * w / h;
    }
}

// Fill ignores the margins and takes the whole page. Otherwise the two margins of a direction are
// added before the division, which rounds down: at 300 dpi, margins of 100 and 100 take 200 * 300
// / 2540 = 23 dots from the width, though each alone comes to 11.
void SetImageableArea(const pappl_pr_options_t& options, ImageGeometry& g)
{
    if (options.print_scaling == PAPPL_SCALING_FILL) {
        g.ileft = 0;
        g.itop = 0;
        g.iwidth = static_cast<int>(options.header.cupsWidth);
        g.iheight = static_cast<int>(options.header.cupsHeight);
        return;
    }
    const pappl_media_col_t& media = options.media;
    g.ileft = media.left_margin * options.printer_resolution[0] / 2540;
    g.itop = media.top_margin * options.printer_resolution[1] / 2540;
    g.iwidth = static_cast<int>(options.header.cupsWidth) -
               (media.left_margin + media.right_margin) * options.printer_resolution[0] / 2540;
    g.iheight = static_cast<int>(options.header.cupsHeight) -
                (media.bottom_margin + media.top_margin) * options.printer_resolution[1] / 2540;
}

// print-scaling auto and auto-fit: none when the image fits at its own
// size, else fill (auto, borderless) or fit.
void SettleAutoScaling(pappl_pr_options_t& options, const ImageGeometry& g, int width, int height, int& ppi)
{
    if (options.print_scaling == PAPPL_SCALING_AUTO || options.print_scaling == PAPPL_SCALING_AUTO_FIT) {
        int xsize, ysize;
        if (ppi <= 0) {
            // Without a resolution the image has no size of its own. One dot more than the area
            // makes the test below choose fill or fit, so automatic scaling never becomes none
            // with ppi still 0.
            xsize = g.iwidth + 1;
            ysize = g.iheight + 1;
        } else if (options.orientation_requested == IPP_ORIENT_PORTRAIT ||
                   options.orientation_requested == IPP_ORIENT_REVERSE_PORTRAIT) {
            xsize = width * options.printer_resolution[0] / ppi;
            ysize = height * options.printer_resolution[1] / ppi;
        } else {
            // On a turned page the image's height runs across and its width runs down.
            xsize = height * options.printer_resolution[0] / ppi;
            ysize = width * options.printer_resolution[1] / ppi;
        }
        const pappl_media_col_t& m = options.media;
        if (xsize > g.iwidth || ysize > g.iheight) {
            const bool borderless = m.bottom_margin == 0 && m.left_margin == 0 && m.right_margin == 0 && m.top_margin == 0;
            options.print_scaling =
                options.print_scaling == PAPPL_SCALING_AUTO && borderless ? PAPPL_SCALING_FILL : PAPPL_SCALING_FIT;
        } else {
            options.print_scaling = PAPPL_SCALING_NONE;
        }
    } else if (options.print_scaling == PAPPL_SCALING_NONE && ppi <= 0) {
        // ppi is the caller's variable: PlaceImageGeometry divides by it when the scaling is none,
        // so it must be above 0 by then.
        ppi = kDefaultImagePpi;
    }
}

}  // namespace

// The steps depend on each other: the area and the orientation decide the automatic scaling, which
// decides the size, which decides the stepping. Call it once per print, since it changes the
// options: once the orientation has been reset to portrait, a second call would no longer turn the
// image. An early return leaves valid false.
ImageGeometry PlaceImageGeometry(pappl_pr_options_t& options, int width, int height, int ppi)
{
    ImageGeometry g;
    SetImageableArea(options, g);
    // Keeps zero sizes out of the divisions in FitOrFill.
    if (g.iwidth <= 0 || g.iheight <= 0 || width <= 0 || height <= 0)
        return g;
    // An image is turned on its own account only when it is wider than high and the page is higher
    // than wide; a square image stays upright.
    if (options.orientation_requested == IPP_ORIENT_NONE) {
        options.orientation_requested = width > height && options.header.cupsWidth < options.header.cupsHeight
                                            ? IPP_ORIENT_LANDSCAPE
                                            : IPP_ORIENT_PORTRAIT;
    }
    SettleAutoScaling(options, g, width, height, ppi);

    const bool turned = options.orientation_requested == IPP_ORIENT_LANDSCAPE ||
                        options.orientation_requested == IPP_ORIENT_REVERSE_LANDSCAPE;
    // From here on imgWidth is the extent across the page, whichever side of the source that is.
    g.imgWidth = turned ? height : width;
    g.imgHeight = turned ? width : height;
    // base is the source pixel shown at the top left, xdir the offset to the next pixel across and
    // ydir to the next one down. In a 4x3 image (offsets 0 to 11), landscape starts at 3 and reads
    // 3, 7, 11, then 2, 6, 10; reverse landscape starts at 8 and reads 8, 4, 0, then 9, 5, 1.
    switch (options.orientation_requested) {
    default:
    case IPP_ORIENT_PORTRAIT:
        g.base = 0;
        g.xdir = 1;
        g.ydir = width;
        break;
    case IPP_ORIENT_REVERSE_PORTRAIT:
        g.base = static_cast<long>(width) * height - 1;
        g.xdir = -1;
        g.ydir = -width;
        break;
    case IPP_ORIENT_LANDSCAPE:  // 90 degrees counter-clockwise
        g.base = width - 1;
        g.xdir = width;
        g.ydir = -1;
        break;
    case IPP_ORIENT_REVERSE_LANDSCAPE:  // 90 degrees clockwise
        g.base = static_cast<long>(height - 1) * width;
        g.xdir = -width;
        g.ydir = 1;
        break;
    }
    if (options.print_scaling == PAPPL_SCALING_NONE) {
        // 300 pixels at 200 ppi cover 450 dots on a 300 dpi page.
        g.xsize = g.imgWidth * options.printer_resolution[0] / ppi;
        g.ysize = g.imgHeight * options.printer_resolution[1] / ppi;
    } else {
        FitOrFill(options, g, g.imgWidth, g.imgHeight, g.xsize, g.ysize);
    }
    // The image is turned here, not in the driver.
    options.orientation_requested = IPP_ORIENT_PORTRAIT;
    if (g.xsize <= 0 || g.ysize <= 0)
        return g;  // less than a dot: PAPPL would divide by zero

    // Centring gives a negative start when the image is larger than the area: 900 dots in a 600
    // dot page begin at -150, and xend is held to 600.
    g.xstart = g.ileft + (g.iwidth - g.xsize) / 2;
    g.xend = std::min(g.xstart + g.xsize, static_cast<int>(options.header.cupsWidth));
    g.ystart = g.itop + (g.iheight - g.ysize) / 2;
    g.yend = std::min(g.ystart + g.ysize, static_cast<int>(options.header.cupsHeight));
    // Splits the source step per dot into a whole part and a remainder. 10 pixels over 4 dots give
    // a step of 2 and a remainder of 2, which the error terms spread over the dots.
    g.xmod = g.imgWidth % g.xsize;
    g.xstep = (g.imgWidth / g.xsize) * g.xdir;
    g.ymod = g.imgHeight % g.ysize;
    g.ystep = (g.imgHeight / g.ysize) * g.ydir;
    g.valid = true;
    return g;
}

// Walks the columns once for the whole image. The offsets are relative to a line's first source
// pixel, so they hold for every line, and the turn is already in xstep and xdir.
ImageColumns PlaceImageColumns(const ImageGeometry& g)
{
    ImageColumns columns;
    long at = 0;
    // The error starts at minus half the remainder. With 10 pixels over 4 dots it runs -1, 1, 3, 1
    // and the offsets are 0, 2, 4, 7: the last step passes xsize and takes one pixel more.
    int x = g.xstart, xerr = -g.xmod / 2;
    // The columns left of the page are skipped without being walked. For 300 pixels over 900 dots
    // starting at -150, at becomes 150 * 300 / 900 = 50 pixels along xdir. The remainder of a
    // negative product is zero or negative, so subtracting it moves the error forward.
    if (g.xstart < 0) {
        at -= static_cast<long>(g.xstart * g.xmod / g.xsize) * g.xdir;
        x = 0;
        xerr = -g.xmod / 2 - (g.xstart * g.xmod) % g.xsize;
    }
    columns.first = x;
    // Guards the conversion: a negative difference would become a huge size_t.
    const size_t count = g.xend > x ? static_cast<size_t>(g.xend - x) : 0;
    columns.offset.reserve(count);
    columns.error.reserve(count);
    for (; x < g.xend; ++x) {
        columns.offset.push_back(at);
        columns.error.push_back(xerr);
        at += g.xstep;
        xerr += g.xmod;
        if (xerr >= g.xsize) {
            xerr -= g.xsize;
            at += g.xdir;
        }
    }
    if (!columns.offset.empty()) {
        // Both ends are searched for because the offsets fall when xdir is negative. FillImageLine
        // uses them to check a whole line's range with one test.
        const auto [low, high] = std::minmax_element(columns.offset.begin(), columns.offset.end());
        columns.lowest = *low;
        columns.highest = *high;
        columns.contiguous = true;
        // True only when neighbouring dots read neighbouring bytes, as for an unturned image at
        // one pixel per dot; FillImageLine can then copy the line in one go.
        for (size_t i = 0; i < columns.offset.size() && columns.contiguous; ++i)
            columns.contiguous = columns.offset[i] == columns.offset[0] + static_cast<long>(i);
    }
    return columns;
}

namespace {

struct LineFree {
    void operator()(uint8_t* line) const { delete[] line; }
};

// One line of the image: the sampled pixels, inverted for black-on-white
// raster (colour space K), smoothed between neighbours when asked and the
// error terms allow, as PAPPL reckons them (neighbours beyond the image's
// bytes are the pixel itself).
void FillImageLine(const ImageColumns& columns, const ImageGeometry& g, const uint8_t* pixels, long total, long line,
                   int yerr, bool smoothing, bool invert, uint8_t* out)
{
    const size_t count = columns.offset.size();
    // Only the image's columns are written. The dots left and right of them keep the white that
    // WriteBlankLines put into the buffer.
    uint8_t* to = out + columns.first;
    if (line + columns.lowest < 0 || line + columns.highest >= total) {
        // A line that would sample outside the image (PAPPL reads past it
        // there): such pixels are blank.
        for (size_t i = 0; i < count; ++i) {
            const long p = line + columns.offset[i];
            const uint8_t pixel = p >= 0 && p < total ? pixels[p] : 0xFF;
            to[i] = invert ? static_cast<uint8_t>(~pixel) : pixel;
        }
        return;
    }
    // Each offset is known to lie within the image here, so pixels are read unchecked. A negative
    // yerr means no blending with the next line, so plain sampling serves even when smoothing is
    // on.
    if (!smoothing || yerr < 0) {
        const uint8_t* row = pixels + line;
        if (columns.contiguous && !invert) {
            std::memcpy(to, row + columns.offset[0], count);
            return;
        }
        if (invert) {
            for (size_t i = 0; i < count; ++i)
                to[i] = static_cast<uint8_t>(~row[columns.offset[i]]);
        } else {
            for (size_t i = 0; i < count; ++i)
                to[i] = row[columns.offset[i]];
        }
        return;
    }
    // The neighbours were not covered by the range test above, so each is checked on its own.
    auto at = [&](long index, long fallback) { return pixels[index >= 0 && index < total ? index : fallback]; };
    for (size_t i = 0; i < count; ++i) {
        const long p = line + columns.offset[i];
        const int xerr = columns.error[i];
        int value;
        if (xerr >= 0) {
            // Blends across first, then down, with the error terms as weights. With xsize 4 and
            // xerr 1, pixels 100 and 200 give (3 * 100 + 200) / 4 = 125; if the line below gives
            // 225, ysize 2 and yerr 1 make it (125 + 225) / 2 = 175.
            const int pixel0 = ((g.xsize - xerr) * pixels[p] + xerr * at(p + g.xdir, p)) / g.xsize;
            const int pixel1 = ((g.xsize - xerr) * at(p + g.ydir, p) + xerr * at(p + g.xdir + g.ydir, p)) / g.xsize;
            value = ((g.ysize - yerr) * pixel0 + yerr * pixel1) / g.ysize;
            to[i] = static_cast<uint8_t>(invert ? 255 - value : value);
        } else {
            to[i] = invert ? static_cast<uint8_t>(~pixels[p]) : pixels[p];
        }
    }
}

// Advances the caller's y up to until, so the next lines carry on from there; on a refused line y
// stays at that line.
bool WriteBlankLines(pappl_job_t* job, pappl_device_t* device, pappl_pr_options_t* options,
                     const pappl_pr_driver_data_t& driver, uint8_t* line, uint8_t white, int& y, int until)
{
    // Done even when no line is due: PrintImageCopy relies on it to whiten the side margins of the
    // buffer before the first image line.
    std::memset(line, white, options->header.cupsBytesPerLine);
    for (; y < until; ++y) {
        if (!driver.rwriteline_cb(job, options, device, static_cast<unsigned>(y), line)) {
            papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to write raster line %u.", static_cast<unsigned>(y));
            return false;
        }
    }
    return true;
}

// One copy of the image: blank lines above, the image's lines, blank lines
// below, between the page's start and end.
bool PrintImageCopy(pappl_job_t* job, pappl_device_t* device, pappl_pr_options_t* options,
                    const pappl_pr_driver_data_t& driver, const ImageGeometry& g, const ImageColumns& columns,
                    const uint8_t* pixels, long total, bool smoothing, uint8_t* line)
{
    if (!driver.rstartpage_cb(job, options, device, 1)) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to start raster page.");
        return false;
    }
    // In colour space K a byte counts black, so white is 0x00 and the grey pixels are inverted.
    const bool invert = options->header.cupsColorSpace == CUPS_CSPACE_K;
    const uint8_t white = invert ? 0x00 : 0xFF;
    int y = 0;
    if (!WriteBlankLines(job, device, options, driver, line, white, y, g.ystart))
        return false;
    long pixline = g.base;
    int yerr = -g.ymod / 2;
    // The lines above the page are skipped as PlaceImageColumns skips columns: 550 pixels over
    // 1100 dots starting at -100 move pixline on by 50 source lines.
    if (g.ystart < 0) {
        pixline = g.base - static_cast<long>(g.ystart * g.ymod / g.ysize) * g.ydir;
        yerr = -g.ymod / 2 - (g.ystart * g.ymod) % g.ysize;
    }
    // A cancel ends only the image's lines. The blank lines below still run to the page's full
    // height, so the driver's end of page gets as many lines as it expects.
    for (; y < g.yend && !papplJobIsCanceled(job); ++y) {
        FillImageLine(columns, g, pixels, total, pixline, yerr, smoothing, invert, line);
        if (!driver.rwriteline_cb(job, options, device, static_cast<unsigned>(y), line)) {
            papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to write raster line %u.", static_cast<unsigned>(y));
            return false;
        }
        pixline += g.ystep;
        yerr += g.ymod;
        // The same error rule as for the columns, one line at a time; yerr stays below ysize, as
        // the weights in FillImageLine need.
        if (yerr >= g.ysize) {
            pixline += g.ydir;
            yerr -= g.ysize;
        }
    }
    if (!WriteBlankLines(job, device, options, driver, line, white, y, static_cast<int>(options->header.cupsHeight)))
        return false;
    if (!driver.rendpage_cb(job, options, device, 1)) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to end raster page.");
        return false;
    }
    papplJobSetImpressionsCompleted(job, 1);
    return true;
}

}  // namespace

bool PrintGreyImage(pappl_job_t* job, pappl_device_t* device, pappl_pr_options_t* options, const uint8_t* pixels,
                    int width, int height, int ppi, bool smoothing)
{
    if (options->header.cupsBitsPerPixel != 8)
        return papplJobFilterImage(job, device, options, pixels, width, height, 1, ppi, smoothing);
    papplJobSetImpressions(job, 1);
    // Everything that can fail without the driver comes before rstartjob_cb, so these returns
    // leave no started job behind.
    const ImageGeometry g = PlaceImageGeometry(*options, width, height, ppi);
    if (!g.valid) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Invalid media size");
        return false;
    }
    papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "xsize=%d, xstart=%d, xend=%d, ysize=%d, ystart=%d, yend=%d", g.xsize,
                g.xstart, g.xend, g.ysize, g.ystart, g.yend);
    const ImageColumns columns = PlaceImageColumns(g);
    pappl_pr_driver_data_t driver;
    papplPrinterGetDriverData(papplJobGetPrinter(job), &driver);
    // The nothrow form returns null instead of throwing, which the test below turns into a failed
    // job.
    std::unique_ptr<uint8_t[], LineFree> line(new (std::nothrow) uint8_t[options->header.cupsBytesPerLine]);
    if (line == nullptr) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to allocate memory for raster line.");
        return false;
    }
    if (!driver.rstartjob_cb(job, options, device)) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to start raster job.");
        return false;
    }
    const long total = static_cast<long>(width) * height;
    // The placement and columns are shared by the copies, and each copy is a page of its own to
    // the driver.
    for (int copy = 0; copy < options->copies; ++copy) {
        if (!PrintImageCopy(job, device, options, driver, g, columns, pixels, total, smoothing, line.get())) {
            // A started job must still be ended, since the driver's end callback is what frees the
            // job's state. Its result does not matter here, as the print has failed already.
            driver.rendjob_cb(job, options, device);
            return false;
        }
    }
    if (!driver.rendjob_cb(job, options, device)) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Unable to end raster job.");
        return false;
    }
    return true;
}
