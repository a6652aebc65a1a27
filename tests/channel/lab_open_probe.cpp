// Opens the command channel with the real addresses and reports the outcome. It talks to
// 192.168.100.1 and 1.1.1.1, so it runs only inside a network namespace of the lab.
#include <sys/stat.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "app/settings.h"
#include "app/system_message.h"
#include "channel/command_channel.h"
#include "pages/show_message.h"

namespace {

// True inside the lab's pc namespace: the one `ip netns` knows by the name in LAB_PC_NS.
bool InLabNamespace() {
    const char* name = std::getenv("LAB_PC_NS");
    if (!name || !*name || std::strchr(name, '/'))
        return false;
    struct stat self = {};
    struct stat lab = {};
    if (stat("/proc/self/ns/net", &self) != 0)
        return false;
    if (stat((std::string("/run/netns/") + name).c_str(), &lab) != 0)
        return false;
    return self.st_dev == lab.st_dev && self.st_ino == lab.st_ino;
}

}  // namespace

int main(int argc, char** argv) {
    if (!InLabNamespace()) {
        std::cerr << "lab_open_probe: refusing to run outside a lab network namespace\n";
        return 2;
    }
    QApplication app(argc, argv);
    SetMessageSink([](const ShownMessage& m) {
        std::cout << "message|" << m.text.toStdString() << std::endl;
    });
    SetSystemMessageSink(
        [](const SystemMessage& m) { std::cout << "box|" << m.text.toStdString() << std::endl; });
    const char* names[] = {"Opened", "LoginFailed", "SetupFailed"};
    ChannelOpenResult result = OpenCommandChannel();
    std::cout << "result=" << names[static_cast<int>(result)] << " address=" << g_iadAddress
              << std::endl;
    return 0;
}
