// What the wizard shows for each way a login fails: the page's message, or the system error
// box owned by the agreement page.
#include "pages/channel_messages.h"

#include <gtest/gtest.h>

#include <QDialog>

#include "base/string_table.h"
#include "named_rows.h"
#include "page_fixture.h"
#include "pages/system_box.h"

namespace {

struct FailureCase {
    const char* name;
    LoginFailure failure;
    const char* message;  // the message's text; nullptr: none
    // Independent of message: NoSocket sets this alone, and None sets neither.
    bool systemBox;
};

// Each FailureCase row runs as a test of its own, with the recorders of PageTest fresh for it.
class LoginFailureBox : public PageTest, public ::testing::WithParamInterface<FailureCase> {};

}  // namespace

TEST_P(LoginFailureBox, IsTheWizardsMessageForIt) {
    const FailureCase& c = GetParam();
    QDialog owner;
    // The owner lives on the stack, so the global points at it just for the call. It is reset
    // before the first ASSERT, which could return early and leave a dangling pointer for the next
    // test.
    g_ownerWnd = &owner;
    ShowLoginFailure(c.failure);
    g_ownerWnd = nullptr;
    if (c.message) {
        // ASSERT rather than EXPECT, because messages[0] below must not be read from an empty
        // vector.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(messages[0].button, "確定");
        EXPECT_EQ(messages[0].caption, "ERROR");
    } else {
        EXPECT_TRUE(messages.empty());
    }
    if (c.systemBox) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Error");
        EXPECT_EQ(boxes[0].text, "System error,please try again!");
        EXPECT_EQ(boxes[0].icon, SystemMessageIcon::Error);
        EXPECT_EQ(boxes[0].owner, &owner);
    } else {
        // Checked for the message rows too, so a failure reported both ways would not pass.
        EXPECT_TRUE(boxes.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, LoginFailureBox,
    ::testing::Values(FailureCase{"NoIad", LoginFailure::NoIad,
                                  "  未發現可用的寬頻電話連接器，請確認連接後重試  ", false},
                      FailureCase{"Busy", LoginFailure::Busy,
                                  "  寬頻電話連接器正被管理中，請退出其他管理方式後重試  ", false},
                      FailureCase{"Refused", LoginFailure::Refused,
                                  "登入寬頻電話連接器失敗，請檢查登入名稱和密碼設定", false},
                      FailureCase{"NoSocket", LoginFailure::NoSocket, nullptr, true},
                      FailureCase{"None", LoginFailure::None, nullptr, false}),
    RowName);
