#include "pages/show_message.h"

#include <QApplication>
#include <QPointer>

#include "base/settings.h"
#include "base/string_table.h"
#include "pages/box_wait.h"
#include "pages/message_dlg.h"

namespace {

MessageSink& Sink() {
    static MessageSink sink;
    return sink;
}

MessageSink& ShownHook() {
    static MessageSink hook;
    return hook;
}

}  // namespace

void SetMessageSink(MessageSink sink) {
    Sink() = std::move(sink);
}

void SetMessageShownHook(MessageSink hook) {
    ShownHook() = std::move(hook);
}

void ShowMessage(QString text, QString button) {
    if (ShownHook())
        ShownHook()({MessageCaption(), text, button});
    if (Sink()) {
        Sink()({MessageCaption(), text, button});
        return;
    }
    // Owned by the window that is active when it opens (in practice the calling page), which
    // centres it; a page that has hidden itself owns nothing, and the box centres on the
    // screen.
    QWidget* owner = BoxWait::CurrentOwner();
    BoxWait wait(owner);
    QPointer<CMessageDlg> box = new CMessageDlg(std::move(text), std::move(button), owner);
    box->exec();
    delete box.data();
}

void ShowStringMessage(int id) {
    ShowMessage(LoadResString(id), LoadResString(string_id::kOk));
}
