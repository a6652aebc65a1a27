// The login settings file read again at every attempt: a user who corrects it after a refused
// login is heard with the next press, on the agreement page and in the apply page's new
// login. The fake IAD checks the bytes of every attempt.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

#include "base/login_settings.h"
#include "channel/command_channel.h"
#include "controls/skin_button.h"
#include "pages/agreement_dlg.h"
#include "pages/apply_dlg.h"
#include "tests/pages/page_channel_fixture.h"
#include "tests/pages/page_fixture.h"

namespace {

class SettingsPerAttempt : public PageChannelTest {
  protected:
    void SetUp() override {
        PageChannelTest::SetUp();
        ChannelSeam().startMonitor = [] {};
        ASSERT_TRUE(QDir().mkpath(QFileInfo(DefaultLoginSettingsPath()).path()));
    }
    void TearDown() override {
        QFile::remove(DefaultLoginSettingsPath());
        PageChannelTest::TearDown();
    }

    static void WriteSettings(const char* user, const char* password) {
        QFile file(DefaultLoginSettingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("[login]\nuser=") + user + "\npassword=" + password + "\n");
    }
};

// A login dialogue that takes `user` and `password`; `after` is what the IAD says then.
std::string LoginAs(const std::string& user, const std::string& password,
                    const std::string& after) {
    return "send \"\\r\\nLogin name:\"\nexpect \"" + user + "\\r\\n\"\nsend \"password:\"\n" +
           "expect \"" + password + "\\r\\n\"\nsend \"" + after + "\"\n";
}

TEST_F(SettingsPerAttempt, TheAgreementPagesSecondPressUsesTheCorrectedFile) {
    WriteSettings("alice", "first");
    Play(LoginAs("alice", "first", "too many!") + "connection\n" +
         LoginAs("bob", "second", "\\r\\nIAD>") + kConfigModeDialogue);
    CAgreementDlg dlg;
    RunPage<CAgreementDlg>(dlg, [this](CAgreementDlg& p) {
        QTest::mouseClick(p.m_btnAccept, Qt::LeftButton);
        ASSERT_EQ(p.m_nResult, -1);
        WriteSettings("bob", "second");
        QTest::mouseClick(p.m_btnAccept, Qt::LeftButton);
    });
    EXPECT_EQ(dlg.m_nResult, 0);
    EXPECT_EQ(Received(), (std::vector<std::string>{"alice\r\nfirst\r\n",
                                                    "bob\r\nsecond\r\n" + kConfigModeBytes}));
}

// The file changed while the user was on the later pages, and the IAD dropped the
// connection: the apply page's new login goes by the file as it is at the press.
TEST_F(SettingsPerAttempt, TheApplyPagesNewLoginUsesTheFileAsItIsAtThePress) {
    Play(kLoginDialogue + kConfigModeDialogue + "close\nconnection\n" +
         LoginAs("bob", "second", "\\r\\nIAD>") + R"(
        expect "enable\r\n"
        send "enable\r\nIAD#"
        expect "configure terminal\r\n"
        send "configure terminal\r\nIAD(config)#"
        expect "ipaddress dhcp\r\n"
        send "ipaddress dhcp\r\n[Y|N]:"
        expect "y\r\n"
        send "y\r\nNetwork status changed,please wait...system will be resarted")");
    ASSERT_EQ(OpenCommandChannel({g_loginUser, g_loginPassword}).result, ChannelOpenResult::Opened);
    ASSERT_TRUE(WaitForIadClose());
    WriteSettings("bob", "second");
    g_connMode = "dhcp";
    CApplyDlg dlg;
    QTimer::singleShot(0, &dlg, [&dlg] { QTest::mouseClick(dlg.m_btnOk, Qt::LeftButton); });
    dlg.DoModal();
    EXPECT_EQ(dlg.m_nResult, 0);
    EXPECT_EQ(Received(),
              (std::vector<std::string>{
                  std::string(kLoginBytes) + kConfigModeBytes,
                  "bob\r\nsecond\r\nenable\r\nconfigure terminal\r\n\r\nipaddress dhcp\r\ny\r\n"}));
}

}  // namespace
