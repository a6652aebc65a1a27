// A fake IAD on loopback playing a scenario, and the channel pointed at it with its time run
// fast.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/settings.h"
#include "channel/channel_seams.h"
#include "channel/command_channel.h"
#include "channel/iad_socket.h"
#include "fast_channel_time.h"
#include "iad_dialogues.h"
#include "tools/fake_iad/fake_iad.h"

class ChannelTest : public ::testing::Test {
  protected:
    static constexpr int kTimeFactor = kFastTimeFactor;

    void SetUp() override {
        ResetSharedSettings();
        ResetCommandChannel();
        ResetChannelSeams();
        // Time runs two hundred times faster (fifty with a sanitizer): the two-minute silence
        // bound of an exchange spans well under a second, a login attempt's 30 s ceiling 150 ms.
        UseFastChannelTime(kTimeFactor, [this](int ms) { sleeps.push_back(ms); });
    }
    void TearDown() override {
        ResetChannelSeams();
        ResetCommandChannel();
        ResetSharedSettings();
    }

    // Starts a fake IAD on `address` playing `scenario`; the channel connects to the fakes in
    // the order they were started, all on the first one's port.
    fakeiad::FakeIad& Play(const std::string& scenario, const std::string& address = "127.0.0.1") {
        std::string error;
        auto parsed = fakeiad::ParseScenario(scenario, &error);
        EXPECT_TRUE(parsed) << error;
        return Start(parsed ? std::move(*parsed) : *fakeiad::ParseScenario("", nullptr), address);
    }

    // Starts a fake IAD playing the scenario file `path` at both login addresses: its
    // connection scripts answer the attempts in turn, as the hostile matrix plays its rows.
    // What the file says each connection receives is in `expected`.
    fakeiad::FakeIad& PlayFile(const std::string& path) {
        std::string error;
        auto parsed = fakeiad::LoadScenario(path, &error);
        EXPECT_TRUE(parsed) << error;
        if (!parsed)
            parsed = fakeiad::ParseScenario("", nullptr);
        for (const fakeiad::ConnectionExpectation& e : parsed->expected)
            if (e.stated)
                expected.push_back(e.bytes);
        fakeiad::FakeIad& iad = Start(std::move(*parsed), "127.0.0.1");
        ChannelSeam().addresses = {"127.0.0.1", "127.0.0.1"};
        return iad;
    }

    // Everything fake IAD `index` received on each of its connections, once the channel has
    // let go of it.
    std::vector<std::string> Received(size_t index = 0) {
        if (g_iadSocket)
            g_iadSocket->Close();
        EXPECT_TRUE(iads[index]->WaitDone(std::chrono::seconds(10)));
        std::vector<std::string> out;
        for (const auto& connection : iads[index]->Transcript())
            out.push_back(connection.received);
        EXPECT_TRUE(iads[index]->Failures().empty())
            << ::testing::PrintToString(iads[index]->Failures());
        return out;
    }

    // Waits until the IAD has closed the open channel's connection, unread bytes or not.
    static bool WaitForIadClose() {
        pollfd closed{g_iadSocket->Handle(), POLLRDHUP, 0};
        return poll(&closed, 1, 10000) == 1;
    }

    fakeiad::FakeIad& Start(fakeiad::Scenario scenario, const std::string& address) {
        std::string error;
        uint16_t port = iads.empty() ? 0 : iads.front()->Port();
        iads.push_back(std::make_unique<fakeiad::FakeIad>(std::move(scenario), address, port));
        EXPECT_TRUE(iads.back()->Start(&error)) << error;
        if (iads.size() == 1)
            ChannelSeam().addresses.clear();
        ChannelSeam().addresses.push_back(address);
        ChannelSeam().port = iads.front()->Port();
        return *iads.back();
    }

    std::vector<std::unique_ptr<fakeiad::FakeIad>> iads;
    std::vector<std::string> expected;  // by PlayFile: what each connection must receive
    std::vector<int> sleeps;
};
