// Where a document page lands on the medium's sheet: its scale from the
// job's print-scaling, its quarter turn from orientation-requested, and the
// part of it that falls on the sheet, so that a renderer draws no more
// pixels than the sheet holds.
#pragma once

#include <pappl/pappl.h>

#include "printlang/printhead.h"

// A page as the document gives it, in points (1/72 inch), after its own
// rotation.
struct PageSize {
    double widthPt = 0;
    double heightPt = 0;
};

// The sheet in dots at the printer's resolution, and the printable width
// within it (the side margins cut the rest).
struct SheetArea {
    int widthDots = 0;
    int lengthDots = 0;
    int leftMarginDots = 0;
    int rightMarginDots = 0;
    int topMarginDots = 0;
    int bottomMarginDots = 0;
    int dpi = kHeadDotsPerInch;
};

// How one page is rendered and where its pixels go.
struct PagePlacement {
    // Resolution to render the page at (dots per inch): the printer's times
    // the scale.
    double renderDpi = 0;
    // Quarter turns counter-clockwise, 0 to 3.
    int quarterTurns = 0;
    // The page, unturned, at renderDpi, is cut to this window (top-left
    // corner and size in rendered pixels): it holds every pixel that falls
    // on the sheet and no other.
    int windowX = 0;
    int windowY = 0;
    int windowWidth = 0;
    int windowHeight = 0;
    // The whole unturned page at renderDpi, in pixels (rounded).
    int pageWidthPx = 0;
    int pageHeightPx = 0;
    // The turned page's top-left corner on the sheet, in dots (may be
    // negative when the page is larger than the sheet).
    int sheetX = 0;
    int sheetY = 0;
    // False when nothing of the page reaches the sheet.
    bool visible = false;
};

// Places a page: print-scaling auto prints a page no larger than the sheet
// at its own size and fits a larger one within the margins; fit and fill
// scale it to the printable area or the whole sheet; none keeps its size.
// The page is centred on the sheet. orientation-requested none turns a
// landscape page onto a portrait sheet.
PagePlacement PlacePage(PageSize page, const SheetArea& sheet, pappl_scaling_t scaling, ipp_orient_t orientation);

// The unturned page pixel (within the window) that sheet dot (x, y) shows,
// or false when the dot lies outside the page.
bool WindowPixelOf(const PagePlacement& placement, int x, int y, int& wx, int& wy);
