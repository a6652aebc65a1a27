// Pages and their message boxes on a real X server, driven with real keys (XTEST), with and
// without a window manager: what the focus, Enter and the pointer do there cannot be seen on
// the offscreen platform. The fake IAD listens on loopback.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "iad_dialogues.h"
#include "named_rows.h"
#include "tools/fake_iad/fake_iad.h"
#include "x_pointer.h"
#include "x_server_test.h"
#include "x_window_checks.h"

namespace {

constexpr int kPatience = 10000;  // ms for anything a user would wait for

class XPage : public XServerTest {
  protected:
    void SetUp() override {
        XServerTest::SetUp();
        if (IsSkipped())
            return;
        env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(x.display));
        env.insert("QT_QPA_PLATFORM", "xcb");
        pointer = ServerPointer::Open(x.display);
        ASSERT_TRUE(pointer);
        // Away from where the pages open, so that no control of theirs has set its own
        // cursor on the way.
        pointer->MoveTo(2, 2);
    }

    void StartOpenbox() {
        std::string why;
        if (!x.StartWindowManager("openbox", {"--sm-disable"}, &why))
            GTEST_SKIP() << why;
    }

    // The fake IAD on loopback, then the probe with `page` talking to it. With a scenario for
    // the second address, a second fake IAD plays it on 127.0.0.2, the same port.
    void Run(const std::string& page, const std::string& scenario,
             const std::string& secondScenario = "") {
        std::string error;
        auto parsed = fakeiad::ParseScenario(scenario, &error);
        ASSERT_TRUE(parsed) << error;
        iad = std::make_unique<fakeiad::FakeIad>(*parsed, "127.0.0.1");
        ASSERT_TRUE(iad->Start(&error)) << error;
        QStringList arguments{QString::fromStdString(page), QString::number(iad->Port())};
        if (!secondScenario.empty()) {
            auto second = fakeiad::ParseScenario(secondScenario, &error);
            ASSERT_TRUE(second) << error;
            secondIad = std::make_unique<fakeiad::FakeIad>(*second, "127.0.0.2", iad->Port());
            ASSERT_TRUE(secondIad->Start(&error)) << error;
            arguments << "127.0.0.1,127.0.0.2";
        }
        probe.setProcessEnvironment(env);
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(PROBE_PATH, arguments);
        ASSERT_TRUE(probe.waitForStarted(5000));
    }

    // Waits until the probe has said a line starting with `prefix`; returns the line.
    std::optional<std::string> Await(const std::string& prefix) {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            while (probe.canReadLine()) {
                std::string line = probe.readLine().trimmed().toStdString();
                said += line + "\n";
                if (line.starts_with("@" + prefix))
                    return line.substr(1);  // a report (probe_report.h)
            }
            if (clock.elapsed() > kPatience || probe.state() == QProcess::NotRunning)
                return std::nullopt;
            probe.waitForReadyRead(50);
        }
    }

    // The point of the window the probe reported active in `line` ("active=Class x y").
    static std::pair<int, int> FaceOf(const std::string& line) {
        int x = 0, y = 0;
        std::sscanf(line.c_str(), "%*s %d %d", &x, &y);  // "active=Class x y"
        return {x, y};
    }

    // What a user's keyboard sends: the key goes wherever the X server's focus is.
    void Keys(const QStringList& arguments) {
        QProcess xdotool;
        xdotool.setProcessEnvironment(env);
        xdotool.start("xdotool", arguments);
        ASSERT_TRUE(xdotool.waitForFinished(5000));
        ASSERT_EQ(xdotool.exitCode(), 0);
    }

    CursorLook PointerAt(int px, int py) { return pointer->MoveTo(px, py); }

    QProcessEnvironment env;
    std::unique_ptr<ServerPointer> pointer;
    std::unique_ptr<fakeiad::FakeIad> iad;
    std::unique_ptr<fakeiad::FakeIad> secondIad;
    std::string said;
};

// The IAD refuses the first login ("too many!", box 134); the second one logs in.
const std::string kRefusedThenLoggedIn =
    "send \"too many!\"\nconnection\n" + kLoginDialogue + kConfigModeDialogue;

struct Desktop {
    const char* name;
    bool openbox;
};

using named_rows::PrintTo;

class XPageOn : public XPage, public ::testing::WithParamInterface<Desktop> {
  protected:
    void SetUp() override {
        XPage::SetUp();
        if (!IsSkipped() && GetParam().openbox)
            StartOpenbox();
    }
};

// Enter accepts; the refusal's box closes with Enter; Enter again is a second attempt, never
// the decline that Qt's fallback default button would make of it.
TEST_P(XPageOn, EnterEnterAfterAFailedLoginTriesAgain) {
    Run("agreement", kRefusedThenLoggedIn);
    ASSERT_TRUE(Await("active=CAgreementDlg")) << said;
    Keys({"key", "Return"});
    ASSERT_TRUE(Await("active=CMessageDlg")) << said;
    Keys({"key", "Return"});
    ASSERT_TRUE(Await("active=CAgreementDlg")) << said << "the page was not given back the focus";
    Keys({"key", "Return"});
    EXPECT_EQ(Await("result="), "result=0") << said;
    ASSERT_TRUE(iad->WaitDone(std::chrono::seconds(10)));
    const auto log = iad->Transcript();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].received, kLoginBytes + kConfigModeBytes);
}

// The box sets the focus back on the user name field; what is typed next lands there, also
// where no window manager hands the activation back. The pointer rests away from the page.
TEST_P(XPageOn, TypingAfterABoxReachesTheFieldThePageNamed) {
    Run("pppoe", "silence");
    ASSERT_TRUE(Await("active=CPppoeDlg")) << said;
    PointerAt(2, 2);
    Keys({"key", "Return"});  // both fields empty: box 120
    ASSERT_TRUE(Await("active=CMessageDlg")) << said;
    Keys({"key", "Return"});
    ASSERT_TRUE(Await("active=CPppoeDlg")) << said << "no window is active after the box";
    Keys({"type", "abc"});
    EXPECT_TRUE(Await("user=abc")) << said;
    Keys({"key", "Escape"});
    EXPECT_EQ(Await("result="), "result=1") << said;
}

INSTANTIATE_TEST_SUITE_P(Desktops, XPageOn,
                         ::testing::Values(Desktop{"NoWindowManager", false},
                                           Desktop{"Openbox", true}),
                         RowName);

// The refusal's box opens inside the login wait, under its wait cursor; over the box the
// pointer is the arrow the idle page shows. The X server switches to a window's cursor as soon
// as the pointer is over it.
TEST_F(XPage, BoxInsideTheLoginWaitShowsTheArrow) {
    Run("agreement", "send \"too many!\"");
    const auto page = Await("active=CAgreementDlg");
    ASSERT_TRUE(page) << said;
    const auto [pageX, pageY] = FaceOf(*page);
    const CursorLook arrow = PointerAt(pageX, pageY);
    ASSERT_GT(arrow.width, 0);
    Keys({"key", "Return"});
    const auto box = Await("active=CMessageDlg");
    ASSERT_TRUE(box) << said;
    const auto [boxX, boxY] = FaceOf(*box);
    EXPECT_EQ(PointerAt(boxX, boxY), arrow) << "the box shows the wait cursor";
    Keys({"key", "Return"});
    ASSERT_TRUE(Await("active=CAgreementDlg")) << said;
    EXPECT_EQ(PointerAt(pageX, pageY), arrow);
    Keys({"key", "Escape"});
    EXPECT_EQ(Await("result="), "result=-1") << said;
}

// The page's X window and where its inside is, from the probe's "window=" line.
struct PageWindow {
    xcb_window_t id = 0;
    ScreenRect inside;
};

std::optional<PageWindow> ParseWindow(const std::optional<std::string>& line) {
    if (!line)
        return std::nullopt;
    PageWindow w;
    unsigned long id = 0;
    if (std::sscanf(line->c_str(), "%*s %lu %d %d %d %d", &id, &w.inside.x, &w.inside.y,
                    &w.inside.width, &w.inside.height) != 5)
        return std::nullopt;
    w.id = static_cast<xcb_window_t>(id);
    return w;
}

// The agreement page's login waits 5 s at each of two silent addresses, in real time. All
// along, the page answers the window manager's ping and paints again what another window
// uncovered, as an idle page does; the close box's request waits for the end of the attempt
// and then closes the page as it would have.
TEST_F(XPage, TheWaitingAgreementPageAnswersPingsRepaintsAndHoldsTheClose) {
    StartOpenbox();
    Run("agreement", "silence", "silence");
    const auto page = ParseWindow(Await("window=CAgreementDlg"));
    ASSERT_TRUE(page) << said;
    XWindowChecks wm(x.display);
    ASSERT_TRUE(wm.Ok());
    ASSERT_TRUE(wm.Ping(page->id, std::chrono::seconds(5))) << "no answer from the idle page";

    Keys({"key", "Return"});
    ASSERT_TRUE(iad->WaitConnections(1, std::chrono::seconds(5)));
    const auto waitBegan = std::chrono::steady_clock::now();
    // The disabled buttons as the attempt painted them.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<uint32_t> painted = wm.Pixels(page->inside);
    ASSERT_FALSE(painted.empty());

    EXPECT_TRUE(wm.Ping(page->id, std::chrono::seconds(3))) << "the waiting page does not answer";
    ASSERT_TRUE(wm.CoverAndUncover(page->inside, 0xFF00FF));
    bool repainted = false;
    for (int tries = 0; tries < 300 && !repainted; ++tries) {
        repainted = wm.Pixels(page->inside) == painted;
        if (!repainted)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // a poll of the screen
    }
    EXPECT_TRUE(repainted) << "the uncovered page keeps the other window's pixels";
    wm.RequestClose(page->id);

    // The second address's attempt, half-way through the wait.
    ASSERT_TRUE(secondIad->WaitConnections(1, std::chrono::seconds(10)));
    EXPECT_TRUE(wm.Ping(page->id, std::chrono::seconds(3))) << "no answer at the second address";
    EXPECT_FALSE(probe.canReadLine()) << said << "the wait ended early";

    // Both addresses waited out in full: the answers above came during the wait.
    ASSERT_TRUE(Await("active=CMessageDlg")) << said;
    EXPECT_GE(std::chrono::steady_clock::now() - waitBegan, std::chrono::milliseconds(9500));
    Keys({"key", "Return"});
    EXPECT_EQ(Await("result="), "result=-1") << said << "the close request was lost";
    EXPECT_EQ(iad->Received(0), "");
    EXPECT_EQ(secondIad->Received(0), "");
}

}  // namespace
