// A driverless queue of a private CUPS scheduler on a quilby printer: CUPS
// builds the queue from the printer's IPP attributes, renders a PDF to PWG
// raster and sends it; the printer's device must hold what the print filter
// prints for the same page.
#include <gtest/gtest.h>

#include <unistd.h>

#include "testkit/cupsdharness.h"
#include "testkit/docfixture.h"
#include "testkit/quilbyserver.h"
#include "tests/cups/streamdecode.h"

namespace vdtest {
namespace {

TEST(QuilbyThroughCups, EverywhereQueuePrintsAPdfAsTheFilterWould)
{
    VD_SKIP_UNLESS_ROOT_FOR_CUPSD();
    QuilbyServer quilby;
    ASSERT_TRUE(quilby.Running());
    RunResult added = quilby.AddPrinter("kx7620em", "kx7620em");
    ASSERT_EQ(added.status, 0) << added.out;

    TempRoot cupsRoot;
    PrivateCupsd cupsd;
    ASSERT_EQ(cupsd.Start(cupsRoot.Path()), "");
    RunResult queue = cupsd.Client("/usr/sbin/lpadmin", {"-p", "q", "-E", "-m", "everywhere", "-v", quilby.PrinterUri("kx7620em")});
    ASSERT_EQ(queue.status, 0) << queue.out << queue.err;

    // A 102 x 152 mm page with a bar from 1 to 2 inches both ways, on whole
    // dots at 300 dpi so the rendering has no grey edge. Ghostscript fills
    // every pixel a shape touches, so the bar ends a tenth of a point short
    // of the next column.
    const std::string pdf = cupsRoot / "bar.pdf";
    WriteFile(pdf, MakeBarPdf(288, 432, 72, 72, 71.9, 72));
    std::string error;
    const int job = cupsd.Print("q", pdf, {"-o", "media=om_102x152_101.6x152.4mm", "-o", "print-scaling=none"}, error);
    ASSERT_GT(job, 0) << error;
    EXPECT_EQ(cupsd.WaitForJob(job, 120), kJobCompleted) << cupsd.JobLog(job);

    // The file device holds one job; wait until quilby has written it.
    std::string bytes;
    WaitUntil([&] {
        for (const std::string& name : ListDirectory(quilby.DeviceDir("kx7620em"))) {
            if (name.ends_with(".prn") && name != "printer.prn")
                bytes = ReadFile(quilby.DeviceDir("kx7620em") + "/" + name);
        }
        return !bytes.empty();
    }, 60000);

    // The filter's page: 1164 x 1728 dots, the sheet moved by (18, 35).
    // Ghostscript may round the bar's edges by one pixel either way: the
    // device bytes must equal the filter's output for one of those pages.
    auto page = [](int shiftX, int shiftY) {
        std::string p6 = "P6\n1164 1728\n255\n";
        for (int y = 0; y < 1728; ++y) {
            for (int x = 0; x < 1164; ++x) {
                const int sx = x + 18 - shiftX, sy = y + 35 - shiftY;
                const bool black = sx >= 300 && sx < 600 && sy >= 300 && sy < 600;
                p6.append(3, black ? '\0' : '\xff');
            }
        }
        return p6;
    };
    ASSERT_FALSE(bytes.empty());
    bool matched = false;
    for (int shiftY = -1; shiftY <= 1 && !matched; ++shiftY) {
        for (int shiftX = -1; shiftX <= 1 && !matched; ++shiftX)
            matched = bytes == FilterOutput(quilby, "kx7620em", page(shiftX, shiftY), {});
    }
    if (!matched) {
        // Say where the black dots lie.
        PrinterStream got = DecodePrinterStream(bytes), want = DecodePrinterStream(FilterOutput(quilby, "kx7620em", page(0, 0), {}));
        ASSERT_FALSE(got.sheets.empty());
        ASSERT_FALSE(want.sheets.empty());
        DotBox a = BlackDots(got.sheets[0]), b = BlackDots(want.sheets[0]);
        ADD_FAILURE() << "device output differs from the filter's: black lines " << a.line0 << "-" << a.line1
                      << " dots " << a.dot0 << "-" << a.dot1 << ", expected lines " << b.line0 << "-" << b.line1
                      << " dots " << b.dot0 << "-" << b.dot1;
    }
}

}  // namespace
}  // namespace vdtest
