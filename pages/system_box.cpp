/*
 * Routes every box through ShowSystemMessage, which joins message and owner, tells the hook, then
 * hands the box to the sink or, without one, to a real modal box. The shorter entry points only
 * prepare a message for it.
 */
#include "pages/system_box.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "pages/box_wait.h"

namespace {

SystemBoxSink& Sink() {
    static SystemBoxSink sink;
    return sink;
}

SystemBoxSink& ShownHook() {
    static SystemBoxSink hook;
    return hook;
}

void ShowRealBox(const SystemBox& box) {
    BoxWait wait(box.owner);
    QMessageBox real(
        box.icon == SystemMessageIcon::Error ? QMessageBox::Critical : QMessageBox::Warning,
        box.caption, box.text, QMessageBox::Ok, box.owner);
    real.exec();
}

}  // namespace

void SetSystemMessageSink(SystemBoxSink sink) {
    Sink() = std::move(sink);
}

void SetSystemMessageShownHook(SystemBoxSink hook) {
    ShownHook() = std::move(hook);
}

void ShowSystemMessage(const SystemMessage& message, QWidget* owner) {
    SystemBox box;
    // Copies the message into the base part alone; the owner is filled in separately.
    static_cast<SystemMessage&>(box) = message;
    box.owner = owner;
    // An empty std::function tests false, and calling one would throw.
    if (ShownHook())
        ShownHook()(box);
    if (Sink()) {
        Sink()(box);
    } else {
        ShowRealBox(box);
    }
}

void AfxMessageBox(const QString& text) {
    ShowSystemMessage({QCoreApplication::applicationName(), text, SystemMessageIcon::Exclamation});
}

void ShowSystemErrorBox(QWidget* owner) {
    ShowSystemMessage(SystemErrorMessage(), owner);
}
