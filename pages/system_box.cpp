#include "pages/system_box.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "pages/box_wait.h"

namespace {

SystemMessageSink& Sink() {
    static SystemMessageSink sink;
    return sink;
}

SystemMessageSink& ShownHook() {
    static SystemMessageSink hook;
    return hook;
}

void ShowRealBox(const SystemMessage& message) {
    BoxWait wait(message.owner);
    QMessageBox box(
        message.icon == SystemMessageIcon::Error ? QMessageBox::Critical : QMessageBox::Warning,
        message.caption, message.text, QMessageBox::Ok, message.owner);
    box.exec();
}

}  // namespace

void SetSystemMessageSink(SystemMessageSink sink) {
    Sink() = std::move(sink);
}

void SetSystemMessageShownHook(SystemMessageSink hook) {
    ShownHook() = std::move(hook);
}

void ShowSystemMessage(const SystemMessage& message) {
    if (ShownHook())
        ShownHook()(message);
    if (Sink()) {
        Sink()(message);
    } else {
        ShowRealBox(message);
    }
}

void AfxMessageBox(const QString& text) {
    ShowSystemMessage(
        {QCoreApplication::applicationName(), text, SystemMessageIcon::Exclamation, nullptr});
}

void ShowSystemErrorBox(QWidget* owner) {
    ShowSystemMessage({QStringLiteral("Error"), QStringLiteral("System error,please try again!"),
                       SystemMessageIcon::Error, owner});
}
