// Dialog units: template positions and sizes scale with the template's font, a quarter of
// the font's average character width horizontally and an eighth of its height vertically.
// This is the one conversion to pixels; every window built from a template uses it.
#pragma once

#include <QFont>
#include <QRect>

struct DialogTemplate;

struct DialogBaseUnits {
    int x;  // average width of the Latin letters, in pixels
    int y;  // line height, in pixels
};

// The font a template names: its face at its point size, with a CJK face behind it for the
// characters the named face lacks (and in its place where the face is not installed).
QFont TemplateFont(const DialogTemplate& dialog);

DialogBaseUnits BaseUnitsOf(const QFont& font);

// Dialog units to pixels, each coordinate rounded to the nearest pixel.
QRect DluToPixels(const QRect& dlu, DialogBaseUnits base);
