#include "pages/show_message.h"

#include <QMessageBox>

#include "app/settings.h"

namespace {

MessageSink& Sink() {
    static MessageSink sink;
    return sink;
}

}  // namespace

QString MessageCaption() {
    return g_errorCaption ? QStringLiteral("ERROR") : QStringLiteral("Toramo");
}

void SetMessageSink(MessageSink sink) {
    Sink() = std::move(sink);
}

void ShowMessage(QString text, QString button) {
    if (Sink()) {
        Sink()({MessageCaption(), text, button});
        return;
    }
    // Stand-in until the message box dialog lands.
    QMessageBox box(QMessageBox::NoIcon, MessageCaption(), text);
    box.addButton(button, QMessageBox::AcceptRole);
    box.exec();
}
