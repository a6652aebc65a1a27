// The one way the wizard shows a message to its user: the grey message box with one button.
#pragma once

#include <QString>
#include <functional>

struct ShownMessage {
    QString caption;
    QString text;
    QString button;
};

// Shows `text` with a button labelled `button` and returns when the box has closed.
void ShowMessage(QString text, QString button);

// String `id` of the string table with the button label of string 110, as every page shows
// its messages.
void ShowStringMessage(int id);

// Tests replace where messages go, so that nothing waits for a click; an empty sink puts the
// real box back.
using MessageSink = std::function<void(const ShownMessage&)>;
void SetMessageSink(MessageSink sink);

// Told of every message just before it is shown, wherever it goes (empty: nobody). The wizard
// points to its record of the dialogue with the IAD when a message tells of a failure.
void SetMessageShownHook(MessageSink hook);
