// The service manager's notifications, received by a socket of the test's own where
// $NOTIFY_SOCKET would name the manager's: a path, and a name in the abstract namespace.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "cli/service/systemd_notify.h"
#include "notify_receiver.h"

namespace {

using Receiver = NotifyReceiver;

std::string AbstractName() {
    return "@tarnvex-notify-test-" + std::to_string(getpid());
}

}  // namespace

TEST(SystemdNotify, ReadsTheSocketNameAsTheManagerWritesIt) {
    const std::optional<NotifyAddress> path = NotifyAddressOf("/run/systemd/notify");
    ASSERT_TRUE(path);
    EXPECT_STREQ(path->address.sun_path, "/run/systemd/notify");
    EXPECT_EQ(path->length, offsetof(sockaddr_un, sun_path) + sizeof "/run/systemd/notify");

    // '@' stands for the abstract namespace's NUL, and the length alone ends the name.
    const std::optional<NotifyAddress> abstract = NotifyAddressOf("@station/notify");
    ASSERT_TRUE(abstract);
    EXPECT_EQ(abstract->address.sun_path[0], '\0');
    EXPECT_EQ(std::string(abstract->address.sun_path + 1, 14), "station/notify");
    EXPECT_EQ(abstract->length, offsetof(sockaddr_un, sun_path) + 15);

    const std::string longest = "/" + std::string(106, 'a');  // 107 bytes and its NUL
    EXPECT_TRUE(NotifyAddressOf(longest));
    EXPECT_FALSE(NotifyAddressOf(longest + "a"));
    EXPECT_TRUE(NotifyAddressOf("@" + std::string(107, 'a')));  // no NUL needed
    EXPECT_FALSE(NotifyAddressOf("@" + std::string(108, 'a')));
    for (const char* none : {"", "@", "/", "run/systemd/notify", "vsock:2:1234"})
        EXPECT_FALSE(NotifyAddressOf(none)) << none;
}

TEST(SystemdNotify, SendsReadyStatusAndStoppingToAPathSocket) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tarnvex-notify-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string name = (dir / "notify").string();
    {
        Receiver manager(name);
        ASSERT_TRUE(manager.Bound());
        const SystemdNotifier notifier(name);
        ASSERT_TRUE(notifier.Enabled());
        EXPECT_TRUE(notifier.Ready("usb0 waiting; 0 configured"));
        EXPECT_EQ(manager.Next(), "READY=1\nSTATUS=usb0 waiting; 0 configured");
        // A line end in the status would start an assignment of its own.
        EXPECT_TRUE(notifier.Status("usb0 configuring\nREADY=1"));
        EXPECT_EQ(manager.Next(), "STATUS=usb0 configuring READY=1");
        EXPECT_TRUE(notifier.Stopping("stopping after usb0"));
        EXPECT_EQ(manager.Next(), "STOPPING=1\nSTATUS=stopping after usb0");
    }
    // The manager's socket gone: the send fails, and says so.
    EXPECT_FALSE(SystemdNotifier(name).Status("lost"));
    std::filesystem::remove_all(dir);
}

TEST(SystemdNotify, SendsToAnAbstractSocketAndForgetsTheVariable) {
    Receiver manager(AbstractName());
    ASSERT_TRUE(manager.Bound());
    ASSERT_EQ(setenv("NOTIFY_SOCKET", AbstractName().c_str(), 1), 0);
    const SystemdNotifier notifier = SystemdNotifier::FromEnvironment();
    // No process the station starts may speak for the service.
    EXPECT_EQ(std::getenv("NOTIFY_SOCKET"), nullptr);
    ASSERT_TRUE(notifier.Enabled());
    EXPECT_TRUE(notifier.Ready("2 ports"));
    EXPECT_EQ(manager.Next(), "READY=1\nSTATUS=2 ports");

    ASSERT_EQ(setenv("NOTIFY_SOCKET", AbstractName().c_str(), 1), 0);
    EXPECT_TRUE(SystemdNotifier::FromEnvironment(false).Enabled());
    EXPECT_NE(std::getenv("NOTIFY_SOCKET"), nullptr);
    unsetenv("NOTIFY_SOCKET");
}

TEST(SystemdNotify, DoesNothingOutsideAService) {
    Receiver manager(AbstractName());
    ASSERT_TRUE(manager.Bound());
    unsetenv("NOTIFY_SOCKET");
    const SystemdNotifier notifier = SystemdNotifier::FromEnvironment();
    EXPECT_FALSE(notifier.Enabled());
    EXPECT_TRUE(notifier.Ready("nobody hears this"));
    EXPECT_FALSE(manager.Pending());
}
