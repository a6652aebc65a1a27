// The whole wizard, page by page, against a fake IAD on loopback: which pages come, what the
// IAD receives, what the user is told, and what the guard holds at the end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>

#include "app/setup_app.h"
#include "base/settings.h"
#include "channel/channel_seams.h"
#include "channel/command_channel.h"
#include "channel/iad_socket.h"
#include "fast_channel_time.h"
#include "iad_dialogues.h"
#include "named_rows.h"
#include "pages/show_message.h"
#include "pages/system_box.h"
#include "tools/fake_iad/fake_iad.h"
#include "wizard_driver.h"

namespace {

// A file that cannot be read gives an empty scenario instead of an error, so the trouble shows up
// only in the test that plays it.
std::string DemoDevice() {
    return fakeiad::ReadWholeFile(SCENARIO_DIR "/demo.scn", nullptr).value_or("");
}

// What the demo device receives up to the apply page, and what the apply page sends after
// the address-mode command for a device that does not restart.
const std::string kOpened =
    "root\r\npelko\r\nenable\r\nconfigure terminal\r\nundo alarm output all\r\n";
const std::string kConfirmAndLeave = "y\r\n" + kLeavingBytes;

// One run of the wizard. The device comes last and has a default, so a row names a script only
// when it needs something other than the demo device.
struct WizardCase {
    const char* name;
    WizardChoices choices;
    std::vector<std::string> pages;
    std::string received;        // by the IAD, on its one connection ("" for none)
    std::vector<QString> shown;  // caption|text of each message
    // The opposite of what the guard reports: true here expects HoldsHandle() to be false.
    bool secondAcquisition;      // the guard let go of its handle at the end
    std::string device = DemoDevice();
};

using named_rows::PrintTo;

// Logs in and enters configuration mode, then refuses whatever comes.
const std::string kRefusingDevice = R"(
    send "name:"
    expect "\r\n"
    send "password:"
    expect "\r\n"
    send "IAD>"
    echo on
    answer "enable" "\r\nIAD#"
    answer "ipaddress " "\r\n% Unknown command\r\nIAD(config)#"
    answer "" "\r\nIAD(config)#"
    silence
)";

// Gives each run a runtime directory of its own, reset settings, channel and seams, and one list
// that collects what the user would see.
class WizardSequence : public ::testing::TestWithParam<WizardCase> {
  protected:
    void SetUp() override {
        // The XDG rules want the runtime directory to be accessible to its owner alone.
        chmod(runtime.path().toLocal8Bit().constData(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
        ResetSharedSettings();
        ResetCommandChannel();
        ResetChannelSeams();
        // Replaces the start of the link monitor with nothing, so these runs exercise the dialogue
        // without it. It is set after the resets, as is the fast time below, so that they do not
        // fall under the reset.
        ChannelSeam().startMonitor = [] {};
        UseFastChannelTime(kFastTimeFactor);  // a refused mode waits out its silence soon
        SetMessageSink(
            [this](const ShownMessage& m) { shown.push_back(m.caption + "|" + m.text); });
        // System boxes go into the same list with the prefix "box|". No row expects one, so a box
        // that appears makes the comparison of the messages fail.
        SetSystemMessageSink([this](const SystemMessage& m) { shown.push_back("box|" + m.text); });
    }
    void TearDown() override {
        // Both sinks hold a pointer to this fixture, so they are replaced before it is destroyed.
        SetMessageSink({});
        SetSystemMessageSink({});
        ResetChannelSeams();
        ResetCommandChannel();
        ResetSharedSettings();
    }

    QTemporaryDir runtime;
    std::vector<QString> shown;
};

const QString kDone = "Toramo|寬頻電話連接器設定完成";

// An empty mode stands for closing the mode page without a choice, as the row ModePageClosed uses
// it.
WizardChoices Choose(std::string mode) {
    WizardChoices c;
    c.mode = std::move(mode);
    return c;
}

WizardChoices Decline() {
    WizardChoices c;
    c.acceptAgreement = false;
    return c;
}

// Picks a mode and then switches off the one step named by the member pointer: with
// &WizardChoices::pressApply and "dhcp" the run gets as far as the apply page and does not press
// the button.
WizardChoices Leave(bool WizardChoices::*field, std::string mode) {
    WizardChoices c = Choose(std::move(mode));
    c.*field = false;
    return c;
}

}  // namespace

TEST_P(WizardSequence, PagesFollowTheChoicesAndEveryPathEndsFalse) {
    const WizardCase& c = GetParam();
    std::string error;
    fakeiad::FakeIad iad(*fakeiad::ParseScenario(c.device, &error));
    ASSERT_TRUE(iad.Start(&error)) << error;
    ChannelSeam().addresses = {"127.0.0.1"};
    // The port is known only once the fake IAD has started, and it has to be set before the wizard
    // opens its channel.
    ChannelSeam().port = iad.Port();

    CSetupApp app;
    // Has to exist before InitInstance, which returns only when the wizard is over; the driver
    // makes the choices on the pages meanwhile.
    WizardDriver driver(c.choices);
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(driver.PagesSeen(), c.pages);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(app.m_guard.HoldsHandle(), !c.secondAcquisition);

    // There may be no socket at all, as when the agreement was declined. Closing comes before the
    // fake IAD is stopped, and the transcript is read only after that.
    if (g_iadSocket)
        g_iadSocket->Close();
    iad.Stop();
    auto transcript = iad.Transcript();
    // No bytes expected means no connection at all, not a connection that stayed silent.
    if (c.received.empty()) {
        EXPECT_TRUE(transcript.empty());
    } else {
        ASSERT_EQ(transcript.size(), 1u);
        EXPECT_EQ(transcript[0].received, c.received);
    }
}

// Accepting the agreement is what logs in: the row with the mode page closed already expects the
// whole of kOpened, while the declined one expects nothing. Pages closed later add no bytes, since
// the mode commands are sent from the apply page. Only the three rows that end with kDone expect
// the guard to have let go.
INSTANTIATE_TEST_SUITE_P(
    Runs, WizardSequence,
    ::testing::Values(
        WizardCase{"Dhcp",
                   Choose("dhcp"),
                   {"CAgreementDlg", "CModeDlg", "CApplyDlg"},
                   kOpened + "\r\n\r\nipaddress dhcp\r\n" + kConfirmAndLeave,
                   {kDone},
                   true},
        WizardCase{"Pppoe",
                   Choose("pppoe"),
                   {"CAgreementDlg", "CModeDlg", "CPppoeDlg", "CApplyDlg"},
                   kOpened +
                       "\r\n\r\npppoe username user@isp password secret\r\n\r\nipaddress "
                       "pppoe\r\n" +
                       kConfirmAndLeave,
                   {kDone},
                   true},
        WizardCase{"Static",
                   Choose("static"),
                   {"CAgreementDlg", "CModeDlg", "CStaticIpDlg", "CApplyDlg"},
                   kOpened + "\r\n\r\nipaddress static 192.168.1.10 255.255.255.0 192.168.1.1\r\n" +
                       kConfirmAndLeave,
                   {kDone},
                   true},
        WizardCase{"DeviceRefusesTheMode",
                   Choose("dhcp"),
                   {"CAgreementDlg", "CModeDlg", "CApplyDlg"},
                   kOpened + "\r\n\r\nipaddress dhcp\r\n",
                   {"ERROR|與寬頻電話連接器之間的連接出錯，請重試"},
                   false,
                   kRefusingDevice},
        WizardCase{"Declined", Decline(), {"CAgreementDlg"}, "", {}, false},
        WizardCase{"ModePageClosed", Choose(""), {"CAgreementDlg", "CModeDlg"}, kOpened, {}, false},
        WizardCase{"PppoePageClosed",
                   Leave(&WizardChoices::confirmPppoe, "pppoe"),
                   {"CAgreementDlg", "CModeDlg", "CPppoeDlg"},
                   kOpened,
                   {},
                   false},
        WizardCase{"StaticPageClosed",
                   Leave(&WizardChoices::confirmStatic, "static"),
                   {"CAgreementDlg", "CModeDlg", "CStaticIpDlg"},
                   kOpened,
                   {},
                   false},
        WizardCase{"ApplyPageClosed",
                   Leave(&WizardChoices::pressApply, "dhcp"),
                   {"CAgreementDlg", "CModeDlg", "CApplyDlg"},
                   kOpened,
                   {},
                   false}),
    RowName);
