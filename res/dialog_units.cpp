/*
 * Carries a dialog layout from template units to pixels. The font built from the template is
 * measured once, and the resulting base units then scale each rectangle.
 */
#include "res/dialog_units.h"

#include <QFontMetrics>
#include <QStringList>

#include "res/dialog_template.h"

namespace {

// a * b / c rounded half away from zero.
int ScaleRounded(int a, int b, int c) {
    // The product is widened so it cannot overflow int before the division.
    long long n = static_cast<long long>(a) * b;
    long long half = c / 2;
    return static_cast<int>(n >= 0 ? (n + half) / c : (n - half) / c);
}

}  // namespace

QFont TemplateFont(const DialogTemplate& dialog) {
    QFont font;
    font.setFamilies({QString::fromUtf8(dialog.fontFace), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("Noto Sans CJK TC"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(dialog.fontPoints);
    return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    QFontMetrics metrics(font);
    int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Halving the 26-pair average rounds it: 390 pixels give 15, then 16 / 2 = 8.
    return {(letters / 26 + 1) / 2, metrics.height()};
}

QRect DluToPixels(const QRect& dlu, DialogBaseUnits base) {
    return QRect(ScaleRounded(dlu.x(), base.x, 4), ScaleRounded(dlu.y(), base.y, 8),
                 ScaleRounded(dlu.width(), base.x, 4), ScaleRounded(dlu.height(), base.y, 8));
}
