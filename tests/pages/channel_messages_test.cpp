// What the wizard shows for each outcome of the command channel: the page's message, the
// system error box owned by the agreement page, or nothing.
#include "pages/channel_messages.h"

#include <gtest/gtest.h>

#include <QDialog>

#include "base/string_table.h"
#include "named_rows.h"
#include "page_fixture.h"
#include "pages/system_box.h"

namespace {

struct OutcomeCase {
    const char* name;
    ChannelOutcome outcome;
    const char* message;  // the message's text; nullptr: none
    // Independent of message: NoSocket sets this alone, and None sets neither.
    bool systemBox;
};

class ChannelOutcomeBox : public PageTest, public ::testing::WithParamInterface<OutcomeCase> {};

}  // namespace

TEST_P(ChannelOutcomeBox, IsTheWizardsMessageForIt) {
    const OutcomeCase& c = GetParam();
    QDialog owner;
    g_ownerWnd = &owner;
    ShowChannelOutcome(c.outcome);
    g_ownerWnd = nullptr;
    if (c.message) {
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
        EXPECT_TRUE(boxes.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ChannelOutcomeBox,
    ::testing::Values(OutcomeCase{"Configured", ChannelOutcome::Configured,
                                  "寬頻電話連接器設定完成", false},
                      OutcomeCase{"NotTaken", ChannelOutcome::NotTaken,
                                  "與寬頻電話連接器之間的連接出錯，請重試", false},
                      OutcomeCase{"NoIad", ChannelOutcome::NoIad,
                                  "  未發現可用的寬頻電話連接器，請確認連接後重試  ", false},
                      OutcomeCase{"Busy", ChannelOutcome::Busy,
                                  "  寬頻電話連接器正被管理中，請退出其他管理方式後重試  ", false},
                      OutcomeCase{"LoginRefused", ChannelOutcome::LoginRefused,
                                  "登入寬頻電話連接器失敗，請檢查登入名稱和密碼設定", false},
                      OutcomeCase{"NoSocket", ChannelOutcome::NoSocket, nullptr, true},
                      OutcomeCase{"NoConfigMode", ChannelOutcome::NoConfigMode, nullptr, true},
                      OutcomeCase{"GoneAtApply", ChannelOutcome::GoneAtApply,
                                  "  未發現可用的寬頻電話連接器，請確認連接後重試  ", false},
                      OutcomeCase{"NoCommandLine", ChannelOutcome::NoCommandLine, nullptr, false}),
    RowName);

// The agreement page names itself as the owner of its box.
TEST_F(PageTest, ASystemErrorBoxTakesTheOwnerItIsGiven) {
    QDialog owner;
    QDialog page;
    g_ownerWnd = &owner;
    ShowChannelOutcome(ChannelOutcome::NoConfigMode, &page);
    g_ownerWnd = nullptr;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, &page);
}
