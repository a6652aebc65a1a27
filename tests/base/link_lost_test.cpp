// The lost link's wake-up beside its flag: readable from a raise to the next clear, in this
// process only, and a wake-up that the flag no longer stands behind can be taken back.
#include "base/link_lost.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/settings.h"

namespace {

bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

class LinkLostWake : public ::testing::Test {
  protected:
    void SetUp() override { ClearLinkLost(); }
    void TearDown() override { ClearLinkLost(); }
};

}  // namespace

TEST_F(LinkLostWake, ReadableFromTheRaiseToTheClear) {
    const int fd = LinkLostWakeFd();
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(Readable(fd));
    RaiseLinkLost();
    EXPECT_EQ(g_linkLost.load(), 1);
    EXPECT_TRUE(Readable(fd));
    RaiseLinkLost();  // raised twice, cleared once
    ClearLinkLost();
    EXPECT_EQ(g_linkLost.load(), 0);
    EXPECT_FALSE(Readable(fd));
    EXPECT_EQ(LinkLostWakeFd(), fd);
}

TEST_F(LinkLostWake, AWakeUpThatTheFlagNoLongerStandsBehindIsTakenBack) {
    const int fd = LinkLostWakeFd();
    RaiseLinkLost();
    DropStaleLinkLostWake();  // the flag stands: the wake-up stays
    EXPECT_TRUE(Readable(fd));
    g_linkLost.store(0);  // cleared without ClearLinkLost
    DropStaleLinkLostWake();
    EXPECT_FALSE(Readable(fd));
}

// A process forked from one whose link was lost has a wake-up of its own: its monitor's raise
// wakes it alone, and the flag it inherited still counts.
TEST_F(LinkLostWake, AForkedProcessHasItsOwn) {
    const int parentFd = LinkLostWakeFd();
    RaiseLinkLost();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int own = LinkLostWakeFd();
        bool ok = own >= 0 && own != parentFd && Readable(own);  // the inherited flag
        ClearLinkLost();
        ok = ok && !Readable(own) && Readable(parentFd);  // the parent's is left alone
        RaiseLinkLost();
        ok = ok && Readable(own);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(Readable(parentFd));
    EXPECT_EQ(g_linkLost.load(), 1);
}
