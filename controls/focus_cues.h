// Focus cues as desktops show them: a window shows which control has the keyboard focus once
// the user has moved the focus with the keyboard (Tab, Shift+Tab, the arrow keys; Qt marks
// the window with Qt::WA_KeyboardFocusChange then), and hides it again at the next mouse
// press inside it, so that a mouse user never sees one. A window that opens while the keyboard
// was the last thing used (Enter on a page opens the next one) shows its cue from the start,
// so that a keyboard user sees at once where the focus is.
#pragma once

class QWidget;

// True while `widget`'s window shows its focus cue.
bool ShowsFocusCue(const QWidget* widget);

// Starts following the user's input for the cues: a mouse press hides the cue of the window it
// lands in, and a window opened after a key press shows its cue. Once per application, however
// often it is called.
void FollowFocusCues();
