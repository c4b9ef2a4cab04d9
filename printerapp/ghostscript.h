// Ghostscript as a child of the server: the page sizes of a PDF, and its
// pages rendered in 8-bit grey into a pipe one after the other. The child
// runs with -dSAFER, a fixed argument list, a clean environment, its own
// process group and a memory limit; every wait on it has a deadline.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "printerapp/pageplace.h"
#include "printlang/printhead.h"

// The sizes of a PDF's pages, turned by their own rotation. Returns "" or
// the reason the document cannot be read or has more than maxPages pages.
// Listing the pages may take seconds for every 500 pages.
std::string ReadPdfPageSizes(const std::string& path, int seconds, unsigned maxPages, std::vector<PageSize>& pages);

// What one run of Ghostscript renders: pages first..last (1-based) at dpi,
// each cut to a window of width x height pixels whose top-left corner is
// the page pixel (windowX, windowY); the page is pageHeightPx tall.
struct RenderRun {
    int firstPage = 1;
    int lastPage = 1;
    double dpi = kHeadDotsPerInch;
    int width = 0;
    int height = 0;
    int windowX = 0;
    int windowY = 0;
    double pageHeightPt = 0;
};

class PageRenderer {
public:
    PageRenderer() = default;
    PageRenderer(const PageRenderer&) = delete;
    PageRenderer& operator=(const PageRenderer&) = delete;
    ~PageRenderer();

    // Starts Ghostscript on the document. Returns "" or the reason.
    std::string Start(const std::string& path, const RenderRun& run);

    // Reads the next page's pixels (width x height bytes, 255 white) within
    // seconds; stopNow is asked while waiting (a cancelled job). Returns ""
    // or the reason; on failure the child is stopped.
    std::string NextPage(std::vector<uint8_t>& pixels, int seconds, const std::function<bool()>& stopNow);

    // Waits for the child's end after its last page (within seconds):
    // "" when it ended well, else the reason with its last message.
    std::string Finish(int seconds);

    // Kills the child's process group and reaps it.
    void Stop();

private:
    bool ReadSome(std::vector<uint8_t>& into, size_t want, int64_t deadlineMs, const std::function<bool()>& stopNow,
                  std::string& reason);
    void DrainMessages();
    std::string LastMessage() const;

    pid_t pid_ = -1;
    int output_ = -1;    // the pages (pgmraw)
    int messages_ = -1;  // its standard error
    RenderRun run_;
    std::string messageTail_;  // the end of what it said
};
