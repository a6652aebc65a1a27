// What a plain system message box says: the monitor's fatal box, which the core hands to its
// front end's fatal end, and the boxes a front end shows of its own.
#pragma once

#include <QString>

enum class SystemMessageIcon { Exclamation, Error };

struct SystemMessage {
    QString caption;
    QString text;
    SystemMessageIcon icon = SystemMessageIcon::Exclamation;
};

// "System error,please try again!" captioned "Error" with the error icon: the box of a run
// that cannot go on (no socket, configuration mode not reached).
inline SystemMessage SystemErrorMessage() {
    return {QStringLiteral("Error"), QStringLiteral("System error,please try again!"),
            SystemMessageIcon::Error};
}
