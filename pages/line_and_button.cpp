/*
 * Resizes the window before placing its two children, because the button's y is counted up from
 * the resulting client height.
 */
#include "pages/line_and_button.h"

#include <QWidget>

#include "res/dialog_builder.h"

void PlaceLineAndButton(QWidget* window, QSize outer, QWidget* line, QWidget* button, int buttonX,
                        int buttonWidth) {
    SetOuterSize(window, outer);
    const QRect client = window->rect();
    line->setGeometry(8, client.top() + 10, outer.width() - 16, 30);
    button->setGeometry(buttonX, client.height() - 40, buttonWidth, 30);
}
