// The system's plain message boxes (the framework's own box, the channel's error box and the
// monitor's fatal box). Tests replace the sink so that nothing waits for a click.
#pragma once

#include <QString>
#include <functional>

#include "base/system_message.h"

class QWidget;

// A box as it is shown: what it says and the window it belongs to.
struct SystemBox : SystemMessage {
    QWidget* owner = nullptr;
};

using SystemBoxSink = std::function<void(const SystemBox&)>;

// Replaces where the boxes go; an empty sink puts the real modal box back.
void SetSystemMessageSink(SystemBoxSink sink);

// Told of every box just before it is shown, wherever it goes (empty: nobody). The wizard
// points to its record of the dialogue with the IAD when a box tells of a failure.
void SetSystemMessageShownHook(SystemBoxSink hook);

// Shows one modal box with an OK button, owned by `owner`, and returns when it has closed.
void ShowSystemMessage(const SystemMessage& message, QWidget* owner = nullptr);

// The system error box (SystemErrorMessage), owned by `owner`.
void ShowSystemErrorBox(QWidget* owner);

// The framework's box: no owner, the exclamation icon, captioned with the application's name.
void AfxMessageBox(const QString& text);
