// The colours of a skinned button's 3-D lines (its edge, its frame, the embossed caption of a
// disabled button) against the face they stand on. The lines take the desktop's theme
// colours, as the system colours they stand for; a dark theme's would all but vanish on the
// blue face, so a line whose colour lacks contrast with the face takes the style's standard
// (light) colour for it instead. Under the standard palette nothing changes. Colours are
// 0x00BBGGRR values; pure rules.
#pragma once

#include "controls/colorref.h"

// Below this contrast with the face a line counts as lost (the ratio that WCAG asks of the
// parts of a control).
inline constexpr double kMinLineContrast = 3.0;

// The WCAG contrast ratio of two colours, 1 (the same) to 21 (black and white).
double ContrastRatio(COLORREF a, COLORREF b);

// `themed` while it stands out from `face` by kMinLineContrast, else `standard`.
COLORREF VisibleLineColor(COLORREF themed, COLORREF face, COLORREF standard);
