// The channel against a fake IAD as channel_fixture.h sets it up, with every message and
// system box a page shows recorded instead of shown.
#pragma once

#include <vector>

#include "pages/show_message.h"
#include "pages/system_box.h"
#include "tests/channel/channel_fixture.h"

class PageChannelTest : public ChannelTest {
  protected:
    void SetUp() override {
        ChannelTest::SetUp();
        SetMessageSink([this](const ShownMessage& m) { messages.push_back(m); });
        SetSystemMessageSink([this](const SystemBox& m) { boxes.push_back(m); });
    }
    void TearDown() override {
        SetMessageSink({});
        SetSystemMessageSink({});
        ChannelTest::TearDown();
    }

    std::vector<ShownMessage> messages;
    std::vector<SystemBox> boxes;
};
