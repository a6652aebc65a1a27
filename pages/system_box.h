// The system's plain message boxes (the framework's own box, the channel's error box and the
// monitor's fatal box). Tests replace the sink so that nothing waits for a click.
#pragma once

#include <QString>
#include <functional>

class QWidget;

enum class SystemMessageIcon { Exclamation, Error };

struct SystemMessage {
    QString caption;
    QString text;
    SystemMessageIcon icon = SystemMessageIcon::Exclamation;
    QWidget* owner = nullptr;
};

using SystemMessageSink = std::function<void(const SystemMessage&)>;

// Replaces where the boxes go; an empty sink puts the real modal box back.
void SetSystemMessageSink(SystemMessageSink sink);

// Told of every box just before it is shown, wherever it goes (empty: nobody). The wizard
// points to its record of the dialogue with the IAD when a box tells of a failure.
void SetSystemMessageShownHook(SystemMessageSink hook);

// Shows one modal box with an OK button and returns when it has closed.
void ShowSystemMessage(const SystemMessage& message);

// "System error,please try again!" captioned "Error" with the error icon, owned by `owner`.
void ShowSystemErrorBox(QWidget* owner);

// The framework's box: no owner, the exclamation icon, captioned with the application's name.
void AfxMessageBox(const QString& text);
