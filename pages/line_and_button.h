// The layout of the apply page and of the message box: one line of text across the top and
// one button near the bottom, placed by the window's outer width (frame included), as both
// width rules are stated.
#pragma once

#include <QSize>

class QWidget;

void PlaceLineAndButton(QWidget* window, QSize outer, QWidget* line, QWidget* button, int buttonX,
                        int buttonWidth);
