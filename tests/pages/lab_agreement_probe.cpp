// Runs the agreement page with the real addresses and presses accept until the page closes
// (at most twice), reporting what the user saw. It talks to 192.168.100.1 and 1.1.1.1, so it
// runs only inside a network namespace of the lab.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <iostream>
#include <string>

#include "base/settings.h"
#include "channel/command_channel.h"
#include "controls/skin_button.h"
#include "pages/agreement_dlg.h"
#include "pages/show_message.h"
#include "pages/system_box.h"
#include "probe_report.h"
#include "tools/fake_iad/lab_namespace.h"

int main(int argc, char** argv) {
    std::string why;
    if (!fakeiad::InsideLabNamespace(&why)) {
        std::cerr << "lab_agreement_probe: " << why << '\n';
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetMessageSink([](const ShownMessage& m) { ProbeReport("message", m.text.toStdString()); });
    SetSystemMessageSink([](const SystemMessage& m) { ProbeReport("box", m.text.toStdString()); });

    CAgreementDlg page;
    int presses = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() != &page || QApplication::activeWindow() != &page)
            return;
        if (presses == 2) {
            page.QDialog::done(-2);
            return;
        }
        QTest::mouseClick(page.m_btnAccept, Qt::LeftButton);
        ++presses;
        ProbeReport("press", std::to_string(presses) + " result=" + std::to_string(page.m_nResult) +
                                 " open=" + std::to_string(page.isVisible()) + " buttons=" +
                                 std::to_string(page.m_btnAccept->isEnabled() &&
                                                page.m_btnDecline->isEnabled()) +
                                 " address=" + g_iadAddress);
    });
    timer.start(10);
    page.DoModal();
    ProbeReport("final", std::to_string(page.m_nResult) +
                             " socket=" + std::to_string(g_iadSocket != nullptr));
    return 0;
}
