// Conversion of twips (1/1440 inch) to the screen's device-independent pixels.
#pragma once

#include <cmath>

namespace tandrel {

constexpr double kTwipsPerInch = 1440.0;

/// `twips` in pixels at `dotsPerInch` (the screen's logical resolution), rounded to the
/// nearest pixel.
inline int twipsToPixels(double twips, double dotsPerInch) {
    return static_cast<int>(std::lround(twips * dotsPerInch / kTwipsPerInch));
}

}  // namespace tandrel
