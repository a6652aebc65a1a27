// The monitor's fatal end for real: a private X server, a wizard-like process whose UI thread
// is inside a long wait, and the box that must appear over it anyway.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QProcess>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "named_rows.h"
#include "x_server_test.h"
#include "x_window_checks.h"

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

class FatalBox : public XServerTest {
  protected:
    std::string Property(xcb_window_t w, xcb_atom_t property) {
        Reply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(
                x.c, xcb_get_property(x.c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                nullptr),
            &std::free);
        if (!r)
            return {};
        return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                           xcb_get_property_value_length(r.get()));
    }

    // A shown top-level window with this title, if there is one now.
    std::optional<xcb_window_t> ShownWindowTitled(const std::string& title) {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(x.c, xcb_query_tree(x.c, x.root), nullptr), &std::free);
        if (!tree)
            return std::nullopt;
        xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(x.c, xcb_get_window_attributes(x.c, children[i]),
                                                nullptr),
                &std::free);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                Property(children[i], XCB_ATOM_WM_NAME) == title)
                return children[i];
        }
        return std::nullopt;
    }
};

TEST_F(FatalBox, AppearsWhileTheUiThreadWaitsAndTheProcessEndsWithStatusOne) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(x.display));
    env.insert("QT_QPA_PLATFORM", "xcb");
    probe.setProcessEnvironment(env);
    probe.setReadChannel(QProcess::StandardError);
    probe.start(MONITOR_PROBE_PATH, {"busy", ALERT_PROGRAM_PATH});
    ASSERT_TRUE(probe.waitForStarted(5000));
    QByteArray said;
    while (!(said += probe.readAllStandardError()).contains("@busy"))
        ASSERT_TRUE(probe.waitForReadyRead(10000)) << "the probe did not start its wait";

    // The wait lasts 30 s; the box has to come long before it ends.
    QElapsedTimer waited;
    waited.start();
    std::optional<xcb_window_t> box;
    while (!(box = ShownWindowTitled("Error"))) {
        ASSERT_LT(waited.elapsed(), 10000) << "no box while the UI thread was busy";
        ASSERT_EQ(probe.state(), QProcess::Running) << said.toStdString();
        probe.waitForFinished(20);  // a short poll; the probe must not end by itself
    }
    RecordProperty("box_after_ms", static_cast<int>(waited.elapsed()));
    EXPECT_TRUE(Property(*box, XCB_ATOM_WM_CLASS).starts_with("tarnvex-mini-alert"));

    XWindowChecks wm(x.display);
    wm.RequestClose(*box);
    ASSERT_TRUE(probe.waitForFinished(10000)) << "the process outlived its box";
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 1) << (said + probe.readAllStandardError()).toStdString();
    EXPECT_FALSE(probe.readAllStandardOutput().contains("success"));
}

}  // namespace

namespace {

// Where the box cannot be shown, the process must end all the same, with the box's text on
// the error stream: the monitor's process without the alert program, and the alert program
// itself without a display.
struct NoBoxCase {
    const char* name;
    const char* program;
    QStringList arguments;
    bool offscreen;  // QT_QPA_PLATFORM=offscreen, else no display at all
};

using named_rows::PrintTo;

class FatalEndWithoutABox : public ::testing::TestWithParam<NoBoxCase> {};

TEST_P(FatalEndWithoutABox, TheTextGoesToStderrAndTheStatusIsOne) {
    const NoBoxCase& c = GetParam();
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    if (c.offscreen)
        env.insert("QT_QPA_PLATFORM", "offscreen");
    probe.setProcessEnvironment(env);
    probe.start(c.program, c.arguments);
    ASSERT_TRUE(probe.waitForFinished(10000)) << "still waiting for a box that cannot come";
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 1);
    const QByteArray err = probe.readAllStandardError();
    EXPECT_EQ(err.count("Error: socket error: 13\n"), 1) << err.toStdString();
    EXPECT_FALSE(probe.readAllStandardOutput().contains("success"));
}

INSTANTIATE_TEST_SUITE_P(Ends, FatalEndWithoutABox,
                         ::testing::Values(NoBoxCase{"NoAlertProgram",
                                                     MONITOR_PROBE_PATH,
                                                     {"busy", "/nonexistent/tarnvex-mini-alert"},
                                                     true},
                                           NoBoxCase{"AlertWithoutADisplay",
                                                     ALERT_PROGRAM_PATH,
                                                     {"error", "Error", "socket error: 13"},
                                                     false}),
                         RowName);

}  // namespace
