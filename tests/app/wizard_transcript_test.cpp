// The wizard's record of each run: where it is kept, who may read it, how many are kept, and
// that a failure box points to it.
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/dialogue_record.h"
#include "base/string_table.h"
#include "pages/channel_messages.h"
#include "pages/show_message.h"
#include "pages/system_box.h"
#include "stream_text.h"
#include "tests/pages/page_channel_fixture.h"

namespace {

namespace fs = std::filesystem;

// Takes the name and the password and then asks for the name again, which the program has to
// understand as a refused login. The password here must match the one set in SetUp.
const std::string kRefusingDevice = R"(
    send "\r\nLogin name:"
    expect "root\r\n"
    send "password:"
    expect "p4ss-w0rd\r\n"
    send "\r\nLogin incorrect\r\nLogin name:"
    silence)";

// Moves HOME to a temporary directory, so the records are made there and not in the home of
// whoever runs the tests, and gives the record a file in place of stderr for its notes.
class WizardTranscriptTest : public PageChannelTest {
  protected:
    void SetUp() override {
        PageChannelTest::SetUp();
        ASSERT_TRUE(home.isValid());
        // Copied before HOME is changed. getenv returns null for a variable that is not set, and a
        // std::string cannot be made from null.
        saved = std::getenv("HOME") ? std::getenv("HOME") : "";
        setenv("HOME", home.path().toLocal8Bit().constData(), 1);
        // A value taken over from the caller would lead the records away from the directory that
        // StateDir() names.
        unsetenv("XDG_STATE_HOME");
        notes = std::tmpfile();
        // A password with an unusual beginning, so that a search for "p4ss" in the record finds it
        // only if it was really written there.
        g_loginPassword = "p4ss-w0rd";
    }
    void TearDown() override {
        // The records that write to this file are locals of the test bodies, so they are gone by
        // now.
        std::fclose(notes);
        setenv("HOME", saved.c_str(), 1);
        unsetenv("XDG_STATE_HOME");
        PageChannelTest::TearDown();
    }

    std::string Notes() { return StreamText(notes); }

    std::string StateDir() const {
        return home.path().toStdString() + "/.local/state/tarnvex-mini";
    }

    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Uses lstat, so a symbolic link would be judged by itself and not by its target. If the path
    // does not exist, the zeroed struct gives 0, which matches none of the expected modes.
    static unsigned Mode(const std::string& path) {
        struct stat st {};
        lstat(path.c_str(), &st);
        return st.st_mode & 07777;
    }

    std::vector<std::string> Transcripts() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(StateDir()))
            names.push_back(entry.path().filename().string());
        // The directory iterator promises no order, and the test compares the names as a list.
        std::sort(names.begin(), names.end());
        return names;
    }

    QTemporaryDir home;
    std::string saved;
    std::FILE* notes = nullptr;
};

}  // namespace

TEST_F(WizardTranscriptTest, AFailedRunWritesItsDialogueForTheUserAloneWithoutThePassword) {
    Play(kRefusingDevice);
    std::string path;
    {
        WizardDialogueRecord record(notes);
        const ChannelOpening opened = OpenCommandChannel({g_loginUser, g_loginPassword});
        EXPECT_EQ(opened.result, ChannelOpenResult::LoginFailed);
        ShowChannelOutcome(*OutcomeOf(opened));  // what the agreement page shows then
        // Copied out because the record ends with this block; the checks below look at the file
        // after that.
        path = record.Path();
    }
    ASSERT_EQ(messages.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a test for the prefix.
    ASSERT_EQ(path.rfind(StateDir() + "/dialogue-", 0), 0u) << path;
    // Compared as a whole, so the note must have been written exactly once and with nothing beside
    // it.
    EXPECT_EQ(Notes(), "tarnvex-mini: the dialogue with the IAD is recorded in " + path + "\n");
    EXPECT_EQ(Mode(StateDir()), 0700u);
    EXPECT_EQ(Mode(path), 0600u);
    const std::string text = Read(path);
    EXPECT_NE(text.find("attempt 1 at 127.0.0.1: login refused, asked for the login again after "
                        "the password"),
              std::string::npos)
        << text;
    // Shows that the step of sending the password is in the record with its text masked; the next
    // check alone would also pass if the step were missing.
    EXPECT_NE(text.find(R"(>  "****")"), std::string::npos) << text;
    EXPECT_EQ(text.find("p4ss"), std::string::npos) << text;
}

TEST_F(WizardTranscriptTest, TheSystemErrorBoxPointsToTheRecordToo) {
    Play(kLoginDialogue + R"(
        expect "enable\r\n"
        silence)");
    // kLoginDialogue belongs to a device with this password. With the fixture's own the login
    // would not get as far as the silence after "enable".
    g_loginPassword = "pelko";
    WizardDialogueRecord record(notes);
    EXPECT_EQ(OpenCommandChannel({g_loginUser, g_loginPassword}).result,
              ChannelOpenResult::SetupFailed);
    ShowSystemErrorBox(nullptr);  // what the agreement page shows then
    EXPECT_EQ(Notes(),
              "tarnvex-mini: the dialogue with the IAD is recorded in " + record.Path() + "\n");
    // The record object is still alive here, so its text has to reach the file during the run and
    // not only at the end.
    EXPECT_NE(Read(record.Path()).find("wait for \"#\": silence after"), std::string::npos);
}

// A page's input messages are captioned "ERROR" as well; only a failed dialogue names the file.
TEST_F(WizardTranscriptTest, AnInputMessageAfterTheLoginNamesNoRecord) {
    Play(kLoginDialogue);
    WizardDialogueRecord record(notes);
    CIadSocket socket;
    // The successful login starts the record, so the silence after the first message is due to the
    // kind of message and not to a lack of something to point to.
    ASSERT_EQ(socket.Login("root", "pelko"), 0);
    ShowStringMessage(string_id::kNoPppoeUser);
    EXPECT_EQ(Notes(), "");
    ShowStringMessage(string_id::kChannelFailed);
    EXPECT_EQ(Notes(),
              "tarnvex-mini: the dialogue with the IAD is recorded in " + record.Path() + "\n");
}

// Six old records and the new one make seven, so the two oldest, ending in 000001 and 000002, have
// to go. The names hold the date and time, so sorting them by name also sorts them by age, with
// "notes.txt" after them.
TEST_F(WizardTranscriptTest, OnlyTheLastFiveRunsAreKept) {
    fs::create_directories(StateDir());
    fs::permissions(StateDir(), fs::perms::owner_all);
    for (int i = 1; i <= 6; ++i)
        std::ofstream(StateDir() + "/dialogue-20000101-000000-00000" + std::to_string(i) + ".txt");
    std::ofstream(StateDir() + "/notes.txt");  // not a transcript: left alone
    Play(kLoginDialogue);
    WizardDialogueRecord record(notes);
    // The record is made only once a dialogue takes place, so a login is needed before Path()
    // names a file.
    CIadSocket socket;
    ASSERT_EQ(socket.Login("root", "pelko"), 0);
    const std::string made = fs::path(record.Path()).filename().string();
    EXPECT_EQ(Transcripts(),
              (std::vector<std::string>{"dialogue-20000101-000000-000003.txt",
                                        "dialogue-20000101-000000-000004.txt",
                                        "dialogue-20000101-000000-000005.txt",
                                        "dialogue-20000101-000000-000006.txt", made, "notes.txt"}));
}

TEST_F(WizardTranscriptTest, ARunThatNeverTalksToTheIadLeavesNothing) {
    WizardDialogueRecord record(notes);
    ShowStringMessage(115);  // an input error on a page
    EXPECT_TRUE(record.Path().empty());
    EXPECT_EQ(Notes(), "");
    EXPECT_FALSE(fs::exists(home.path().toStdString() + "/.local"));
}

TEST_F(WizardTranscriptTest, StateHomeIsTakenFromTheEnvironment) {
    const std::string state = home.path().toStdString() + "/state";
    // Set before the record is constructed. HOME still points to the temporary directory, so the
    // result shows that this variable goes first.
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    Play(kLoginDialogue);
    WizardDialogueRecord record(notes);
    CIadSocket socket;
    ASSERT_EQ(socket.Login("root", "pelko"), 0);
    EXPECT_EQ(fs::path(record.Path()).parent_path().string(), state + "/tarnvex-mini");
    EXPECT_EQ(Mode(state + "/tarnvex-mini"), 0700u);
}

// Run as root with another user's HOME (sudo -E), nothing is made in that home.
TEST_F(WizardTranscriptTest, NothingIsMadeInAHomeThatIsNotTheUsers) {
    // Giving a directory away needs root, so an ordinary user skips the test. Root could write
    // into that home all the same; that nothing appears there has to come from looking at the
    // owner.
    if (chown(home.path().toLocal8Bit().constData(), 65534, 65534) != 0)
        GTEST_SKIP() << "cannot give the home to another user here";
    Play(kRefusingDevice);
    WizardDialogueRecord record(notes);
    const ChannelOpening opened = OpenCommandChannel({g_loginUser, g_loginPassword});
    // The dialogue runs and fails as usual: having no place for a record does not keep the wizard
    // from talking to the device.
    EXPECT_EQ(opened.result, ChannelOpenResult::LoginFailed);
    ShowChannelOutcome(*OutcomeOf(opened));  // what the agreement page shows then
    EXPECT_TRUE(record.Path().empty());
    EXPECT_EQ(Notes(), "");
    EXPECT_FALSE(fs::exists(home.path().toStdString() + "/.local"));
}
