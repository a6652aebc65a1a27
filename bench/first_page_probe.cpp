// Starts as the wizard does and ends as soon as its first page is on the screen; with
// "--bare", a plain dialog of the same size built the same way instead. bench_startup runs
// both as processes and compares their time and peak memory.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <cstring>
#include <memory>

#include "app/login_settings.h"
#include "app/setup_app.h"
#include "pages/agreement_dlg.h"

int main(int argc, char** argv) {
    const bool bare = argc > 1 && std::strcmp(argv[1], "--bare") == 0;
    QApplication app(argc, argv);
    std::unique_ptr<QDialog> page;
    if (bare) {
        page = std::make_unique<QDialog>();
        auto* label = new QLabel("Toramo", page.get());
        label->move(10, 10);
        page->resize(369, 356);
    } else {
        LoadLoginSettings();
        static CSetupApp wizard;
        if (!wizard.StartUp())
            return 1;
        page = std::make_unique<CAgreementDlg>();
    }
    page->show();
    // Shown and painted once: what the user sees first.
    while (!page->isVisible())
        QApplication::processEvents();
    page->grab();
    return 0;
}
