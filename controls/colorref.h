// Colours as the windows of the wizard state them: 0x00BBGGRR (0x00FF0000 is blue).
#pragma once

#include <QColor>
#include <QPalette>
#include <cstdint>

using COLORREF = uint32_t;

inline QColor ColorFromRef(COLORREF c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

inline COLORREF RefFromColor(const QColor& c) {
    return static_cast<COLORREF>(c.red()) | static_cast<COLORREF>(c.green()) << 8 |
           static_cast<COLORREF>(c.blue()) << 16;
}

// The grey scheme of the apply page, the message box and their buttons.
inline constexpr COLORREF kSchemeGrey = 0x00BEBEBE;
inline constexpr COLORREF kSchemeBlack = 0x00000000;

// `role` in `color` in every colour group, so that neither focus nor a disabled state changes
// it.
inline void SetRoleColor(QPalette& palette, QPalette::ColorRole role, COLORREF color) {
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, role, ColorFromRef(color));
}
