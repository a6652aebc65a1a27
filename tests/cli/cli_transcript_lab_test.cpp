// What tarnvex-mini-cli tells of the dialogue in the lab: why an attempt found no login, in
// its progress and its JSON, and the transcript that --transcript writes. Needs root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cli_lab_fixture.h"
#include "iad_dialogues.h"
#include "needs_root.h"

namespace {

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky, so
// comparing with 0600 also fails on a stray special bit. The struct starts zeroed and stat's
// result is not checked: a missing file should read as mode 0, which no expected mode here equals.
unsigned Mode(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

}  // namespace

// Both scripted connections end in silence, so the run has to give up on each by itself; the
// reason is then checked twice, in the lines for people and in the "attempt" objects.
TEST(CliTranscriptLab, EachAttemptSaysWhyItFoundNoLogin) {
    NEEDS_ROOT("the lab");
    // 192.168.100.1 only negotiates, as a telnet daemon whose login never starts; 1.1.1.1
    // prints a banner and never asks for the login.
    const CliLabRun run = RunCliInLab(R"(
        send "\xFF\xFB\x25\xFF\xFD\x18"
        silence
        connection
        send "Welcome to IAD\r\n"
        silence)",
                                      "--accept-agreement --json dhcp");
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_NE(run.output.find("tarnvex-mini-cli: 192.168.100.1 answered only with telnet "
                              "negotiation\n"),
              std::string::npos)
        << run.output;
    // The banner's CR LF is shown as the four characters \r\n; only the last newline is real, so
    // device text cannot break the line in two.
    EXPECT_NE(run.output.find("tarnvex-mini-cli: 1.1.1.1 answered with text but no login "
                              "prompt: Welcome to IAD\\r\\n\n"),
              std::string::npos)
        << run.output;
    const auto attempts = StepsNamed(run.steps, "attempt");
    // Fatal, because the checks below index both entries.
    ASSERT_EQ(attempts.size(), 2u) << run.output;
    EXPECT_EQ(attempts[0]["address"].toString(), "192.168.100.1");
    EXPECT_EQ(attempts[0]["reason"].toString(), "only-negotiation");
    EXPECT_EQ(attempts[1]["address"].toString(), "1.1.1.1");
    EXPECT_EQ(attempts[1]["reason"].toString(), "text-without-prompt");
    EXPECT_EQ(attempts[1]["text"].toString(), "Welcome to IAD\\r\\n");
    ASSERT_EQ(run.connections.size(), 2u);
    // Each offer is refused with its own option byte: FF FB 25 (WILL) gets FF FE 25, FF FD 18 (DO)
    // gets FF FC 18.
    EXPECT_EQ(run.connections[0].received, "\xFF\xFE\x25\xFF\xFC\x18");  // DONT, WONT
    // Without a login prompt nothing is typed, so the banner alone draws no bytes.
    EXPECT_EQ(run.connections[1].received, "");
}

TEST(CliTranscriptLab, TheTranscriptIsTheUsersAloneAndHoldsNoPassword) {
    NEEDS_ROOT("the lab");
    const std::string work = LabWorkDir();
    // The newline ends the line in the file and is not part of the password: the dialogue below
    // expects CR LF straight after it.
    WriteFile(work + "/pw.txt", "s3cr3t-pppoe\n");
    const std::string transcript = work + "/dialogue.txt";
    const CliLabRun run = RunCliInLab(kLoginDialogue + kConfigModeDialogue + kResyncDialogue + R"(
            expect "pppoe username alice password s3cr3t-pppoe\r\n"
            send "pppoe username alice password s3cr3t-pppoe\r\nIAD(config)#"
            expect "ipaddress pppoe\r\n"
            send "ipaddress pppoe\r\n[Y|N]:")" +
                                          kYesTakenDialogue + kLeaveDialogue,
                                      "--accept-agreement pppoe --user alice --password-file " +
                                          work + "/pw.txt" + " --transcript " + transcript);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Mode(transcript), 0600u);
    const std::string text = ReadFile(transcript);
    EXPECT_NE(text.find("attempt 1: connecting to 192.168.100.1:23\n"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(>  "pppoe username alice password ****")"), std::string::npos) << text;
    // The device echoes the command, so the password has to be masked in what is received as well
    // as in what is sent.
    EXPECT_NE(text.find(R"(pppoe username alice password ****\r\nIAD(config)#")"),
              std::string::npos)
        << text;
    // Searching for the first part alone also catches a password masked only in part.
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;
    EXPECT_EQ(text.find("pelko"), std::string::npos) << text;
}

// --transcript names a file the run may not write: the run is refused at once, before anything
// goes to the device, and the file is as it was.
TEST(CliTranscriptLab, ATranscriptThatMayNotBeWrittenRefusesTheRunFirst) {
    NEEDS_ROOT("the lab");
    const std::string work = LabWorkDir();
    WriteFile(work + "/theirs.txt", "another user's\n");
    // Root can open this file whatever its mode, so the refusal has to come from looking at the
    // owner.
    ASSERT_EQ(chown((work + "/theirs.txt").c_str(), 65534, 65534), 0);
    // Opening a FIFO for writing normally blocks until a reader comes, and this one has none.
    ASSERT_EQ(mkfifo((work + "/fifo").c_str(), 0600), 0);
    WriteFile(work + "/precious", "precious\n");
    // The target is a regular file of the user running the test, so the link itself is the only
    // ground for refusal.
    ASSERT_EQ(symlink((work + "/precious").c_str(), (work + "/link.txt").c_str()), 0);
    struct Case {
        const char* name;
        const char* why;
    };
    for (const Case& c :
         {Case{"theirs.txt", "it belongs to another user"},
          Case{"fifo", "it is not a regular file"}, Case{"link.txt", "it is a symbolic link"}}) {
        SCOPED_TRACE(c.name);
        const CliLabRun run = RunCliInLab(
            kLoginDialogue, "--accept-agreement --json dhcp --transcript " + work + "/" + c.name);
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(
            run.output.find("cannot write the transcript " + work + "/" + c.name + ": " + c.why),
            std::string::npos)
            << run.output;
        EXPECT_TRUE(run.connections.empty()) << "the device was spoken to";
    }
    EXPECT_EQ(ReadFile(work + "/theirs.txt"), "another user's\n");
    // Read through its own name: had the link been followed and truncated, it would show here.
    EXPECT_EQ(ReadFile(work + "/precious"), "precious\n");
}
