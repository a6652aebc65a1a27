// Opens the command channel with the real addresses and reports the outcome. It talks to
// 192.168.100.1 and 1.1.1.1, so it runs only inside a network namespace of the lab.
#include <QApplication>
#include <iostream>
#include <string>

#include "app/settings.h"
#include "app/system_message.h"
#include "channel/command_channel.h"
#include "pages/channel_messages.h"
#include "pages/show_message.h"
#include "tools/fake_iad/lab_namespace.h"

int main(int argc, char** argv) {
    std::string why;
    if (!fakeiad::InsideLabNamespace(&why)) {
        std::cerr << "lab_open_probe: " << why << '\n';
        return 2;
    }
    QApplication app(argc, argv);
    SetMessageSink([](const ShownMessage& m) {
        std::cout << "message|" << m.text.toStdString() << std::endl;
    });
    SetSystemMessageSink(
        [](const SystemMessage& m) { std::cout << "box|" << m.text.toStdString() << std::endl; });
    const char* names[] = {"Opened", "LoginFailed", "SetupFailed"};
    InstallChannelMessages();  // as the agreement page shows them
    ChannelOpenResult result = OpenCommandChannel();
    std::cout << "result=" << names[static_cast<int>(result)] << " address=" << g_iadAddress
              << std::endl;
    return 0;
}
