// The one reader of the small files a user hands the programs: whole, a regular file within
// its size, never waited for, and a reason for each refusal.
#include "base/small_file.h"
#include "named_rows.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <string>

namespace {

// Device is a link to /dev/zero, and Link is one to a regular file.
enum class Kind { File, Link, Directory, Fifo, Device, Missing };

// The defaults suit a file that is read, so those rows stop at `read`; a refused row adds its
// flags and a part of the reason.
struct ReadCase {
    const char* name;
    Kind kind;
    std::string content;  // of the file, or of the file the link names
    bool read;
    bool missing = false;
    bool tooLarge = false;
    const char* why = "";  // in the reason
};

class SmallFileRead : public ::testing::TestWithParam<ReadCase> {};

constexpr size_t kCap = 16;

}  // namespace

TEST_P(SmallFileRead, ReadsARegularFileWithinItsSizeAndSaysWhyNot) {
    const ReadCase& c = GetParam();
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/f";
    switch (c.kind) {
        case Kind::File:
            std::ofstream(path, std::ios::binary) << c.content;
            // Set explicitly, since the mode a new file gets depends on the umask. The stream
            // above is a temporary, already closed by now.
            chmod(path.c_str(), 0640);
            break;
        case Kind::Link:
            std::ofstream(path + ".target", std::ios::binary) << c.content;
            // The mode goes on the target, so the check below shows that the reader reports the
            // target's mode and not the link's.
            chmod((path + ".target").c_str(), 0640);
            ASSERT_EQ(symlink((path + ".target").c_str(), path.c_str()), 0);
            break;
        case Kind::Directory:
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
            break;
        case Kind::Fifo:
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            break;
        case Kind::Device:
            // This device never runs out of bytes, so reading it to its end would not finish.
            ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
            break;
        case Kind::Missing:
            break;
    }
    const auto start = std::chrono::steady_clock::now();
    const SmallFile file = ReadSmallFile(path, kCap);
    // Opening a FIFO that has no writer normally blocks; the reader has to refuse it at once.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "it waited";
    // Stops on a mismatch, because the content is dereferenced next.
    ASSERT_EQ(file.content.has_value(), c.read) << file.why;
    if (c.read) {
        EXPECT_EQ(*file.content, c.content);
        EXPECT_EQ(file.mode & 07777, 0640u);
        EXPECT_TRUE(S_ISREG(file.mode));
    } else {
        EXPECT_NE(file.why.find(c.why), std::string::npos) << file.why;
    }
    // Both flags are checked for the rows that are read too, where they must be false.
    EXPECT_EQ(file.missing, c.missing);
    EXPECT_EQ(file.tooLarge, c.tooLarge);
}

// Sixteen bytes are read and seventeen refused, so the cap itself is allowed. ZeroBytesInside
// gives its length of 3, without which the string would end at the zero byte.
INSTANTIATE_TEST_SUITE_P(
    Files, SmallFileRead,
    ::testing::Values(
        ReadCase{"Whole", Kind::File, "user=admin\npass", true},
        ReadCase{"Empty", Kind::File, "", true},
        ReadCase{"ExactlyItsSize", Kind::File, std::string(kCap, 'x'), true},
        ReadCase{"ZeroBytesInside", Kind::File, std::string("a\0b", 3), true},
        ReadCase{"LinkToARegularFile", Kind::Link, "secret\n", true},
        ReadCase{"OneByteTooMany", Kind::File, std::string(kCap + 1, 'x'), false, false, true,
                 "larger than 16 bytes"},
        ReadCase{"Missing", Kind::Missing, "", false, true, false, "No such file"},
        ReadCase{"Directory", Kind::Directory, "", false, false, false, "not a regular file"},
        ReadCase{"FifoWithoutWaiting", Kind::Fifo, "", false, false, false, "not a regular file"},
        ReadCase{"Device", Kind::Device, "", false, false, false, "not a regular file"}),
    RowName);

// 1536 is one and a half KiB, so it stays in bytes, while 4 << 20 divides evenly by both units and
// takes the larger.
TEST(SmallFileSize, IsSaidInItsLargestWholeUnit) {
    EXPECT_EQ(SizeWords(64 * 1024), "64 KiB");
    EXPECT_EQ(SizeWords(4 << 20), "4 MiB");
    EXPECT_EQ(SizeWords(4096), "4 KiB");
    EXPECT_EQ(SizeWords(1536), "1536 bytes");
    EXPECT_EQ(SizeWords(100), "100 bytes");
}
