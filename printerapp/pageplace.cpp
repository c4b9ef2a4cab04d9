// Placement of a document page on the sheet: scale, quarter turn, centring
// and the window of the rendered page that reaches the sheet.
#include "printerapp/pageplace.h"

#include <algorithm>
#include <cmath>

namespace {

// A page within this many dots of the sheet counts as the sheet's size:
// sizes in points and in hundredths of millimetres round differently.
constexpr double kSizeSlackDots = 12;

int QuarterTurns(ipp_orient_t orientation, double width, double height, const SheetArea& sheet)
{
    switch (orientation) {
    case IPP_ORIENT_LANDSCAPE:
        return 1;
    case IPP_ORIENT_REVERSE_LANDSCAPE:
        return 3;
    case IPP_ORIENT_REVERSE_PORTRAIT:
        return 2;
    case IPP_ORIENT_NONE:
        return width > height && sheet.widthDots < sheet.lengthDots ? 1 : 0;
    default:
        return 0;
    }
}

double Scale(pappl_scaling_t scaling, double width, double height, const SheetArea& sheet)
{
    const double areaWidth = sheet.widthDots - sheet.leftMarginDots - sheet.rightMarginDots;
    const double areaLength = sheet.lengthDots - sheet.topMarginDots - sheet.bottomMarginDots;
    const double fit = std::min(areaWidth / width, areaLength / height);
    switch (scaling) {
    case PAPPL_SCALING_NONE:
        return 1;
    case PAPPL_SCALING_FIT:
        return fit;
    case PAPPL_SCALING_FILL:
        return std::max(sheet.widthDots / width, sheet.lengthDots / height);
    default:
        if (width <= sheet.widthDots + kSizeSlackDots && height <= sheet.lengthDots + kSizeSlackDots)
            return 1;
        return fit;
    }
}

// The sheet dot (x, y) of the turned page as a pixel of the unturned page
// of width w and height h.
void Unturn(int turns, int x, int y, int w, int h, int& u, int& v)
{
    switch (turns) {
    case 1:  // counter-clockwise: the page's top row is the left column
        u = w - 1 - y;
        v = x;
        break;
    case 2:
        u = w - 1 - x;
        v = h - 1 - y;
        break;
    case 3:
        u = y;
        v = h - 1 - x;
        break;
    default:
        u = x;
        v = y;
        break;
    }
}

int FloorHalf(int value)
{
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

}  // namespace

PagePlacement PlacePage(PageSize page, const SheetArea& sheet, pappl_scaling_t scaling, ipp_orient_t orientation)
{
    PagePlacement placement;
    const double width = page.widthPt * sheet.dpi / 72.0;
    const double height = page.heightPt * sheet.dpi / 72.0;
    if (!(width >= 1 && height >= 1) || sheet.widthDots <= 0 || sheet.lengthDots <= 0)
        return placement;
    placement.quarterTurns = QuarterTurns(orientation, width, height, sheet);
    const bool turned = placement.quarterTurns % 2 == 1;
    const double turnedWidth = turned ? height : width;
    const double turnedHeight = turned ? width : height;
    const double scale = Scale(scaling, turnedWidth, turnedHeight, sheet);
    // A sliver of a page filled onto the sheet would be millions of pixels long.
    constexpr double kLongestSidePx = 1e6;
    if (width * scale > kLongestSidePx || height * scale > kLongestSidePx)
        return placement;
    placement.renderDpi = sheet.dpi * scale;
    placement.pageWidthPx = std::max(1, static_cast<int>(std::lround(width * scale)));
    placement.pageHeightPx = std::max(1, static_cast<int>(std::lround(height * scale)));
    const int placedWidth = turned ? placement.pageHeightPx : placement.pageWidthPx;
    const int placedHeight = turned ? placement.pageWidthPx : placement.pageHeightPx;
    placement.sheetX = FloorHalf(sheet.widthDots - placedWidth);
    placement.sheetY = FloorHalf(sheet.lengthDots - placedHeight);

    // The turned page's part on the sheet, in turned page pixels.
    const int x0 = std::max(0, -placement.sheetX);
    const int y0 = std::max(0, -placement.sheetY);
    const int x1 = std::min(placedWidth, sheet.widthDots - placement.sheetX);
    const int y1 = std::min(placedHeight, sheet.lengthDots - placement.sheetY);
    if (x0 >= x1 || y0 >= y1)
        return placement;
    // Its two opposite corners on the unturned page bound the window.
    int ua, va, ub, vb;
    Unturn(placement.quarterTurns, x0, y0, placement.pageWidthPx, placement.pageHeightPx, ua, va);
    Unturn(placement.quarterTurns, x1 - 1, y1 - 1, placement.pageWidthPx, placement.pageHeightPx, ub, vb);
    placement.windowX = std::min(ua, ub);
    placement.windowY = std::min(va, vb);
    placement.windowWidth = std::abs(ub - ua) + 1;
    placement.windowHeight = std::abs(vb - va) + 1;
    placement.visible = true;
    return placement;
}

bool WindowPixelOf(const PagePlacement& placement, int x, int y, int& wx, int& wy)
{
    const bool turned = placement.quarterTurns % 2 == 1;
    const int placedWidth = turned ? placement.pageHeightPx : placement.pageWidthPx;
    const int placedHeight = turned ? placement.pageWidthPx : placement.pageHeightPx;
    const int px = x - placement.sheetX;
    const int py = y - placement.sheetY;
    if (!placement.visible || px < 0 || py < 0 || px >= placedWidth || py >= placedHeight)
        return false;
    int u, v;
    Unturn(placement.quarterTurns, px, py, placement.pageWidthPx, placement.pageHeightPx, u, v);
    wx = u - placement.windowX;
    wy = v - placement.windowY;
    return wx >= 0 && wy >= 0 && wx < placement.windowWidth && wy < placement.windowHeight;
}
