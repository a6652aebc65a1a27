#include "app/display_check.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include "app/wayland_compositor.h"
#include "private_wayland_server.h"
#include "private_x_server.h"

namespace {

struct ChoiceCase {
    const char* platform;
    const char* display;
    const char* wayland;
    bool framing;  // the compositor frames windows itself
    DisplayKind kind;
};
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << "platform '" << c.platform << "', DISPLAY '" << c.display << "', WAYLAND_DISPLAY '"
        << c.wayland << "'";
}

class Choice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(Choice, FollowsThePlatformThenTheSession) {
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(ChooseDisplay(c.platform, c.display, c.wayland, c.framing), c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Choice,
    ::testing::Values(ChoiceCase{"", ":0", "", false, DisplayKind::X11},
                      // A Wayland session with Xwayland, whose compositor leaves the frames to
                      // its clients: Xwayland, where the window manager frames the pages.
                      ChoiceCase{"", ":0", "wayland-0", false, DisplayKind::X11},
                      // One that frames its windows: Wayland.
                      ChoiceCase{"", ":0", "wayland-0", true, DisplayKind::Wayland},
                      // Only a compositor: Wayland, rather than an X11 start that could only fail.
                      ChoiceCase{"", "", "wayland-0", false, DisplayKind::Wayland},
                      // reported as no display at all
                      ChoiceCase{"", "", "", false, DisplayKind::X11},
                      ChoiceCase{"xcb", "", "wayland-0", true, DisplayKind::X11},
                      ChoiceCase{"wayland", ":0", "", false, DisplayKind::Wayland},
                      ChoiceCase{"wayland", ":0", "wayland-0", false, DisplayKind::Wayland},
                      ChoiceCase{"wayland-egl", "", "wayland-1", false, DisplayKind::Wayland},
                      ChoiceCase{"offscreen", "", "", false, DisplayKind::Other},
                      ChoiceCase{"vnc", ":0", "wayland-0", true, DisplayKind::Other}));

TEST(InputMethod, TheClientSideOneWhereTheCompositorHasNoSeat) {
    EXPECT_EQ(InputMethodModuleFor({.seat = false}, std::nullopt), "compose");
    EXPECT_EQ(InputMethodModuleFor({.seat = false}, std::string()), "compose");
    EXPECT_EQ(InputMethodModuleFor({.seat = true}, std::nullopt), std::nullopt);
    // A user's own choice is already client-side, and stays.
    EXPECT_EQ(InputMethodModuleFor({.seat = false}, std::string("ibus")), std::nullopt);
}

TEST(WaylandSocket, NameInTheRuntimeDirectoryOrAPath) {
    EXPECT_EQ(WaylandSocketPath("wayland-1", "/run/user/1000"), "/run/user/1000/wayland-1");
    EXPECT_EQ(WaylandSocketPath("", "/run/user/1000"), "/run/user/1000/wayland-0");
    EXPECT_EQ(WaylandSocketPath("/tmp/w/socket", ""), "/tmp/w/socket");
    EXPECT_EQ(WaylandSocketPath("wayland-1", ""), std::nullopt);
}

// Sets the display variables for one case and puts back what was there.
class DisplayEnvironment : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    void TearDown() override {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            if (saved[i])
                setenv(kNames[i], saved[i]->c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
    }
    static constexpr const char* kNames[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY",
                                             "XDG_RUNTIME_DIR", "QT_IM_MODULE"};
    std::vector<std::optional<std::string>> saved;
};

TEST_F(DisplayEnvironment, WaylandWithoutACompositorSocketIsNamed) {
    QTemporaryDir runtime;
    setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    setenv("WAYLAND_DISPLAY", "wayland-7", 1);
    DisplayCheck check;
    std::optional<std::string> problem = check.Problem();
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("cannot reach Wayland display wayland-7"), std::string::npos)
        << *problem;
    EXPECT_EQ(std::getenv("QT_QPA_PLATFORM"), nullptr) << "no platform chosen for a failed start";

    unsetenv("XDG_RUNTIME_DIR");
    problem = check.Problem();
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("XDG_RUNTIME_DIR is not set"), std::string::npos) << *problem;
}

// Xvfb, like many X servers, resets when its last client leaves, and a connection that
// arrives during the reset fails. The check's connection must therefore outlast the moment
// at which Qt connects: here a property on the root window survives the departure of every
// other client only because the check still holds its connection.
TEST_F(DisplayEnvironment, TheChecksConnectionKeepsTheServerFromResettingUntilReleased) {
    PrivateXServer x;  // started without -noreset
    std::string why;
    ASSERT_TRUE(x.Start(&why)) << why;
    setenv("DISPLAY", x.display.c_str(), 1);

    DisplayCheck check;
    ASSERT_EQ(check.Problem(), std::nullopt);

    const char* name = "TARNVEX_TEST_MARK";
    auto atom = std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)>(
        xcb_intern_atom_reply(x.c, xcb_intern_atom(x.c, 0, std::strlen(name), name), nullptr),
        &std::free);
    ASSERT_TRUE(atom);
    const uint32_t mark = 0x7a11;
    xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, x.root, atom->atom, XCB_ATOM_CARDINAL, 32, 1,
                        &mark);
    free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));  // round trip
    xcb_disconnect(x.c);
    x.c = nullptr;

    // As Qt would: a new connection after the others left.
    xcb_connection_t* qt = xcb_connect(x.display.c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(qt));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(qt)).data->root;
    auto property = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>(
        xcb_get_property_reply(
            qt, xcb_get_property(qt, 0, root, atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr),
        &std::free);
    ASSERT_TRUE(property);
    EXPECT_EQ(xcb_get_property_value_length(property.get()), 4) << "the server was reset";
    check.Release();
    xcb_disconnect(qt);
}

// What the check leaves Qt, against real servers: weston frames no window itself and has no
// seat on its headless backend.
TEST_F(DisplayEnvironment, TheCompositorDecidesThePlatformAndTheInputContext) {
    PrivateWaylandServer wayland;
    std::string why;
    if (wayland.Start(&why) != PrivateWaylandServer::Outcome::Started)
        GTEST_SKIP() << why;
    const QProcessEnvironment session = wayland.SessionEnvironment();
    for (const char* name : {"XDG_RUNTIME_DIR", "WAYLAND_DISPLAY"})
        setenv(name, session.value(name).toLocal8Bit().constData(), 1);

    // Only the compositor: Wayland, with the client-side input context for want of a seat.
    {
        DisplayCheck check;
        ASSERT_EQ(check.Problem(), std::nullopt);
        EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "wayland");
        EXPECT_STREQ(std::getenv("QT_IM_MODULE"), "compose");
    }
    // A user's input method stays.
    unsetenv("QT_QPA_PLATFORM");
    setenv("QT_IM_MODULE", "ibus", 1);
    {
        DisplayCheck check;
        ASSERT_EQ(check.Problem(), std::nullopt);
        EXPECT_STREQ(std::getenv("QT_IM_MODULE"), "ibus");
    }
    // With Xwayland beside a compositor that leaves the frames to its clients: X11.
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("QT_IM_MODULE");
    PrivateXServer x;
    ASSERT_TRUE(x.Start(&why)) << why;
    setenv("DISPLAY", x.display.c_str(), 1);
    {
        DisplayCheck check;
        ASSERT_EQ(check.Problem(), std::nullopt);
        EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "xcb");
        EXPECT_EQ(std::getenv("QT_IM_MODULE"), nullptr);
    }
}

}  // namespace
