// The whole wizard started as the program starts it (the display check and Qt's environment
// first), its channel pointed at a fake IAD on loopback and its link monitor left out, played
// by the test driver in-process, as a session without input devices still allows. Reports,
// on standard output: a "message" per box the wizard showed, a "page" per page met, and
// "status" at the end.
// Usage: session_wizard_probe PORT pppoe|dhcp
#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/display_check.h"
#include "app/qt_environment.h"
#include "app/setup_app.h"
#include "channel/channel_seams.h"
#include "pages/show_message.h"
#include "pages/system_box.h"
#include "probe_report.h"
#include "wizard_driver.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: session_wizard_probe PORT pppoe|dhcp\n";
        return 2;
    }
    DisplayCheck display;
    if (auto problem = display.Problem()) {
        std::cerr << "session_wizard_probe: " << *problem << '\n';
        return 2;
    }
    PrepareQtEnvironment();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    display.Release();

    ChannelSeam().addresses = {"127.0.0.1"};
    ChannelSeam().port = static_cast<unsigned short>(std::atoi(argv[1]));
    ChannelSeam().startMonitor = [] {};
    SetMessageSink([](const ShownMessage& m) {
        ProbeReport("message", m.caption.toStdString() + '|' + m.text.toStdString());
    });
    SetSystemMessageSink([](const SystemMessage& m) {
        ProbeReport("message", m.caption.toStdString() + '|' + m.text.toStdString());
    });

    WizardChoices choices;
    choices.mode = argv[2];
    WizardDriver driver(choices);
    CSetupApp wizard;
    wizard.InitInstance();
    for (const std::string& page : driver.PagesSeen())
        ProbeReport("page", page);
    ProbeReport("status", std::to_string(wizard.ExitStatus()));
    // The connection ends with the process.
    std::_Exit(wizard.ExitStatus());
}
