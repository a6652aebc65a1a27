/*
 * Judges a themed line colour by WCAG contrast: channels are linearised and weighted into
 * luminances, whose ratio decides between the themed and the standard colour.
 */
#include "controls/line_colors.h"

#include <algorithm>
#include <cmath>

namespace {

double Linear(unsigned channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(COLORREF c) {
    return 0.2126 * Linear(c & 0xFF) + 0.7152 * Linear((c >> 8) & 0xFF) +
           0.0722 * Linear((c >> 16) & 0xFF);
}

}  // namespace

double ContrastRatio(COLORREF a, COLORREF b) {
    const double la = Luminance(a), lb = Luminance(b);
    // Larger over smaller, so argument order does not matter; white on black gives 1.05 / 0.05 =
    // 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

COLORREF VisibleLineColor(COLORREF themed, COLORREF face, COLORREF standard) {
    return ContrastRatio(themed, face) >= kMinLineContrast ? themed : standard;
}
