// Focus cues as desktops show them: a window shows which control has the keyboard focus once
// the user has moved the focus with the keyboard (Tab, Shift+Tab, the arrow keys; Qt marks
// the window with Qt::WA_KeyboardFocusChange then), and hides it again at the next mouse
// press inside it, so that a mouse user never sees one.
#pragma once

class QWidget;

// True while `widget`'s window shows its focus cue.
bool ShowsFocusCue(const QWidget* widget);

// Makes a mouse press hide the cue of the window it lands in; once per application, however
// often it is called.
void HideFocusCuesOnMousePress();
