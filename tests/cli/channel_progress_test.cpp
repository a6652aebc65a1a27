// What -v shows of the device's text while a password line's echo is awaited: a device that
// floods is shown as it comes, in bounded pieces, and the password never, wherever the pieces
// cut its echo.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/channel_progress.h"

namespace {

std::string ReadAll(FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    return text;
}

void Receive(ChannelProgress& observer, const std::string& bytes) {
    const TelnetPiece piece{TelnetPiece::Kind::Data, bytes};
    observer.Received({&piece, 1});
}

}  // namespace

TEST(ChannelProgressFlood, ShowsAFloodAsItComesAndNeverThePassword) {
    for (size_t cut = 1; cut < 6; ++cut) {
        SCOPED_TRACE(cut);
        FILE* human = std::tmpfile();
        FILE* machine = std::tmpfile();
        ASSERT_TRUE(human && machine);
        {
            Progress progress(false, Progress::Verbosity::Verbose, human, machine);
            const WanConfig config{.mode = "dhcp"};
            const LoginAccount login{"root", "s3cret"};
            ChannelProgress observer(progress, config, login);
            const SecretSpan secret{0, 6};
            observer.Sent("s3cret", {&secret, 1});
            // Megabytes without a line end, the echo cut by the read that follows them.
            const std::string flood(1 << 20, 'x');
            Receive(observer, flood + std::string("s3cret").substr(0, cut));
            // Shown already, not held until the wait ends.
            EXPECT_GT(ReadAll(human).size(), flood.size() / 2);
            Receive(observer, std::string("s3cret").substr(cut) + "\r\nIAD>");
        }
        const std::string shown = ReadAll(human);
        EXPECT_EQ(shown.find("s3c"), std::string::npos);
        EXPECT_EQ(shown.find("ret\\r"), std::string::npos);
        EXPECT_NE(shown.find("IAD>"), std::string::npos);
        std::fclose(human);
        std::fclose(machine);
    }
}
