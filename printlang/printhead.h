// The print head every supported model has: 1280 dots across at 300 dots per
// inch, sent as raster lines of 160 bytes, one bit per dot. Every part of the
// suite takes these facts from here.
#pragma once

constexpr int kHeadDots = 1280;
constexpr int kHeadDotsPerInch = 300;
constexpr int kHeadLineBytes = kHeadDots / 8;
