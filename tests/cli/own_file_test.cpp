// The one rule for every file the command line writes, on real files: what it refuses, that
// a refusal leaves the file as it was, and that nothing is ever waited for.
#include "cli/own_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cli/batch/results_log.h"
#include "needs_root.h"

namespace {

class OwnFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        char real[PATH_MAX];
        ASSERT_TRUE(realpath(m_dir.path().toStdString().c_str(), real));
        dir = real;
        chmod(dir.c_str(), 0700);
    }
    std::string Text(const std::string& name) const {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(dir + "/" + name) << text;
    }
    std::string dir;

  private:
    QTemporaryDir m_dir;
};

constexpr uid_t kNobody = 65534;

}  // namespace

// Each refusal names its reason, comes at once (a FIFO without a reader and a device are not
// opened for good), and leaves the file as it was, for appending and replacing alike.
TEST_F(OwnFileTest, RefusesAtOnceWhatIsNoRegularFileOfTheUsersOwn) {
    NEEDS_ROOT("files of another user");
    Write("precious", "precious\n");
    ASSERT_EQ(symlink((dir + "/precious").c_str(), (dir + "/link.txt").c_str()), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo.txt").c_str(), 0600), 0);
    Write("theirs.txt", "theirs\n");
    ASSERT_EQ(chown((dir + "/theirs.txt").c_str(), kNobody, kNobody), 0);
    mkdir((dir + "/open").c_str(), 0777);
    chmod((dir + "/open").c_str(), 0777);
    mkdir((dir + "/sticky").c_str(), 0777);
    chmod((dir + "/sticky").c_str(), 01777);
    Write("sticky/theirs.txt", "theirs\n");
    ASSERT_EQ(chown((dir + "/sticky/theirs.txt").c_str(), kNobody, kNobody), 0);
    struct Case {
        std::string path;
        const char* why;
    };
    const Case cases[] = {
        {dir + "/link.txt", "it is a symbolic link"},
        {dir + "/fifo.txt", "it is not a regular file"},
        {"/dev/null", "it is not a regular file"},
        {dir + "/theirs.txt", "it belongs to another user"},
        {dir + "/open/new.txt", "can be changed by other users"},
        {dir + "/sticky/theirs.txt", "is another user's"},
        {dir + "/", "it names a folder"},
        {dir + "/missing/new.txt", "No such file or directory"},
    };
    for (OwnFileUse use : {OwnFileUse::Append, OwnFileUse::Replace}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            std::string why;
            const auto start = std::chrono::steady_clock::now();
            EXPECT_FALSE(OpenOwnFile(c.path, use, &why));
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
    EXPECT_EQ(Text("precious"), "precious\n");
    EXPECT_EQ(Text("theirs.txt"), "theirs\n");
    EXPECT_EQ(Text("sticky/theirs.txt"), "theirs\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/open/new.txt"));
    struct stat st {};
    ASSERT_EQ(lstat((dir + "/fifo.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A file of the user's own: kept for appending; for replacing emptied only now, and made the
// user's alone. A new one is made 0600 and known to be made, a relative path named whole.
TEST_F(OwnFileTest, TakesTheUsersOwnFilesAndSaysWhereTheyAre) {
    Write("log.txt", "older lines\n");
    Write("record.txt", "an older record\n");
    chmod((dir + "/record.txt").c_str(), 0644);
    mkdir((dir + "/sticky").c_str(), 01777);
    chmod((dir + "/sticky").c_str(), 01777);
    std::string why;
    auto log = OpenOwnFile(dir + "/log.txt", OwnFileUse::Append, &why);
    ASSERT_TRUE(log) << why;
    EXPECT_FALSE(log->made);
    EXPECT_EQ(log->size, 12);
    ASSERT_EQ(write(log->fd, "more\n", 5), 5);
    close(log->fd);
    EXPECT_EQ(Text("log.txt"), "older lines\nmore\n");

    auto record = OpenOwnFile(dir + "/record.txt", OwnFileUse::Replace, &why);
    ASSERT_TRUE(record) << why;
    close(record->fd);
    EXPECT_EQ(Text("record.txt"), "");
    struct stat st {};
    stat((dir + "/record.txt").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string cwd = std::filesystem::current_path();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ASSERT_EQ(symlink("sticky", "via-link"), 0);
    auto made = OpenOwnFile("via-link/new.txt", OwnFileUse::Replace, &why);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    ASSERT_TRUE(made) << why;
    close(made->fd);
    EXPECT_TRUE(made->made);
    EXPECT_EQ(made->path, dir + "/sticky/new.txt");
    stat(made->path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Removed only while it is the file that was made.
    RemoveMadeFile(*log);
    EXPECT_TRUE(std::filesystem::exists(dir + "/log.txt"));
    RemoveMadeFile(*made);
    EXPECT_FALSE(std::filesystem::exists(made->path));
}

// A batch refused before its first row takes back the log it made, and only that; the log's
// path is told as where it is.
TEST_F(OwnFileTest, AResultsLogThatHoldsNothingOfThisRunIsTakenBack) {
    const auto linesOf = [&](const char* name) { return Text(name); };
    const std::string digest = "sha256:0123";
    const std::string beginning = RowsRecordLine(digest) + "\n" + kResultsHeader + "\n";
    {
        ResultsLog log;
        std::string error;
        ASSERT_TRUE(log.Open(dir + "/new.csv", digest, &error)) << error;
        EXPECT_EQ(log.Path(), dir + "/new.csv");
        log.RemoveIfUnused();
        EXPECT_FALSE(log.IsOpen());
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/new.csv"));
    Write("older.csv", beginning);
    {
        ResultsLog log;
        std::string error;
        ASSERT_TRUE(log.Open(dir + "/older.csv", digest, &error)) << error;
        log.RemoveIfUnused();
    }
    EXPECT_EQ(linesOf("older.csv"), beginning);
    {
        ResultsLog log;
        std::string error;
        ASSERT_TRUE(log.Open(dir + "/used.csv", digest, &error)) << error;
        ResultRecord record;
        record.row = 1;
        record.result = "configured";
        ASSERT_TRUE(log.Append(record, &error)) << error;
        log.RemoveIfUnused();
    }
    EXPECT_TRUE(std::filesystem::exists(dir + "/used.csv"));
    // Given relatively, told whole.
    const std::string cwd = std::filesystem::current_path();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ResultsLog relative;
    std::string error;
    const bool opened = relative.Open("./rel.csv", digest, &error);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    ASSERT_TRUE(opened) << error;
    EXPECT_EQ(relative.Path(), dir + "/rel.csv");
}
