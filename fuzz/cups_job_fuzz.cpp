// Fuzz target: the CUPS filter's side of one job. The input is the options
// CUPS passes ("name=value ..."), a line "=====", then a CUPS raster stream
// (any sync word and byte order, any page header). The options go through
// the job settings onto the model's settings and into the job's rc file; each
// page header found is placed on the medium and its lines fitted into the
// page the print filter would read.
#include <cups/raster.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "common/params.h"
#include "common/rcfile.h"
#include "fuzz/fuzz_support.h"
#include "jobdriver/jobsettings.h"
#include "jobdriver/pagefit.h"
#include "jobdriver/rasterheader.h"
#include "tools/cupsfilter/joboptions.h"
#include "tools/cupsfilter/ppdinfo.h"

namespace {

const char* const kModel = fuzz::kJobModel;
const char* const kPpdLines[] = {
    "*VdModelName: \"kx7620em\"",
    "*DefaultPageSize: 102x152",
    "*PageSize 102x152/102mm x 152mm: \"\"",
    "*PageSize 62X1/62mm: \"\"",
    "*PageSize VdL0A1E01E73A5C/Fuzz Label: \"\"",
    "*ImageableArea 102x152/102mm x 152mm: \"4.32 8.88 283.68 423.6\"",
    "*PaperDimension 102x152/102mm x 152mm: \"288 432\"",
    "*ImageableArea VdL0A1E01E73A5C/Fuzz Label: \"2 2 100 60\"",
    "*PaperDimension VdL0A1E01E73A5C/Fuzz Label: \"102 62\"",
    "*DefaultVdHalftone: DITHER",
    "*DefaultCollate: True",
    "*UIConstraints: *VdMargin 15 *PageSize VdL0A1E01E73A5C",
};

// The CUPS library keeps a buffer of a whole line: a header asking for
// lines larger than this is not followed further.
constexpr unsigned kLargestLine = 1u << 22;

// A compressed stream (sync word "RaS2" either way round) makes the CUPS
// library allocate a line buffer of the header's bytes per line as it reads
// the header, up to 4 GiB, before the filter sees it: such a stream is
// followed only when its first header asks for a line of sensible size, and
// only for its first page (whose header can be read here first).
bool IsCompressedStream(std::string_view stream)
{
    return stream.substr(0, 4) == "RaS2" || stream.substr(0, 4) == "2SaR";
}

bool FirstLineFits(std::string_view stream)
{
    constexpr size_t kBytesPerLineAt = 4 + 392;
    if (stream.size() < kBytesPerLineAt + 4)
        return true;  // the CUPS library finds no whole header
    const auto* b = reinterpret_cast<const uint8_t*>(stream.data() + kBytesPerLineAt);
    const bool bigEndian = stream.substr(0, 4) == "RaS2";
    const uint32_t bytes = bigEndian ? (uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3])
                                     : (uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0]);
    return bytes <= kLargestLine;
}

const PpdInfo& Ppd()
{
    static const PpdInfo ppd = [] {
        PpdInfo info;
        for (const char* line : kPpdLines)
            ReadPpdLine(line, info);
        return info;
    }();
    return ppd;
}

// The job settings, as the filter makes them before its first page.
// False when the job would stop there.
bool PrepareSettings(const JobOptions& options, const char* rasterPageSize, int& width, int& length, double& left,
                     double& top)
{
    const std::string pageSize = SelectPageSize(options, Ppd(), rasterPageSize);
    if (pageSize.empty())
        return false;
    RcInfo settings;
    if (!LoadRcFile(ModelRcPath(kModel).c_str(), &settings).Ok())
        __builtin_trap();
    CustomTapeList labels;
    std::vector<std::string> warnings;
    std::string error;
    if (ApplyJobSettings(options, Ppd(), 1, pageSize, &settings, labels, warnings, error) != 0)
        return false;
    if (MediaPageSize(kModel, settings, width, length) != 0)
        return false;
    if (width <= 0 || length <= 0)
        __builtin_trap();
    if (const PpdPageSize* size = Ppd().FindPageSize(pageSize); size && size->hasArea && size->hasDimension) {
        left = size->area[0];
        top = size->dimension[1] - size->area[3];
    }
    static const std::string rcPath = fuzz::RootPath("job/vdkx7620emrc");
    unlink(rcPath.c_str());
    if (WriteJobRcFile(rcPath, settings, labels) != 0)
        __builtin_trap();
    return true;
}

// Places and fits every page of the raster; the page bytes must be exactly
// the grey (P5) or colour (P6) page of the medium's size.
void FitPages(cups_raster_t* raster, cups_page_header2_t& header, const JobOptions& options, bool firstPageOnly)
{
    int width = 0;
    int length = 0;
    double left = 0;
    double top = 0;
    const std::string rasterPageSize(header.cupsPageSizeName,
                                     strnlen(header.cupsPageSizeName, sizeof header.cupsPageSizeName));
    if (!PrepareSettings(options, rasterPageSize.c_str(), width, length, left, top))
        return;
    do {
        const RasterPage page = RasterPageOf(header);
        const RasterPixels pixels = PixelsOf(page);
        if (pixels == RasterPixels::Unsupported || page.bytesPerLine > kLargestLine)
            return;
        const RasterPlacement placement = PlaceRaster(page, left, top);
        size_t written = 0;
        const int result = FitPage(
            page, pixels, placement, width, length,
            [raster](std::span<uint8_t> line) {
                return cupsRasterReadPixels(raster, line.data(), static_cast<unsigned>(line.size())) == line.size();
            },
            [&written](std::span<const uint8_t> bytes) {
                written += bytes.size();
                return true;
            });
        const std::string pageHeader = "P5\n" + std::to_string(width) + " " + std::to_string(length) + "\n255\n";
        const auto bytesPerPixel = static_cast<size_t>(PageBytesPerPixel(pixels));
        if (result == 0 && written != pageHeader.size() + static_cast<size_t>(width) * length * bytesPerPixel)
            __builtin_trap();
        if (result != 0 || firstPageOnly)
            return;
    } while (cupsRasterReadHeader2(raster, &header) != 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SetUpPrivateRoot();
    fuzz::PutJobModelData();
    fuzz::ResetDirectory(fuzz::RootPath("job"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string_view> parts = fuzz::SplitParts(data, size, 2);
    const std::string optionText(parts[0]);
    const JobOptions options(optionText.c_str());

    // The raster stream through a memory file, as the filter reads its input.
    const int fd = memfd_create("raster", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    const std::string_view stream = parts[1];
    const bool compressed = IsCompressedStream(stream);
    if (compressed && !FirstLineFits(stream))
        return 0;
    if (!stream.empty() && write(fd, stream.data(), stream.size()) != static_cast<ssize_t>(stream.size())) {
        close(fd);
        return 0;
    }
    lseek(fd, 0, SEEK_SET);
    if (cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ)) {
        cups_page_header2_t header;
        if (cupsRasterReadHeader2(raster, &header) != 0)
            FitPages(raster, header, options, compressed);
        cupsRasterClose(raster);
    }
    close(fd);
    return 0;
}
