/*
 * Puts a settings file, or something that is not a file, into a temporary directory, reads it
 * through ReadLoginSettings and compares the login, the number of warning lines and their wording.
 * A table of rows drives one parameterised test, where the kind of a row decides what is created
 * at the path before the read. Two further tests stand apart: one parses generated bytes straight
 * from memory, the other looks at how a path is printed in a warning. Warnings arrive in a string
 * handed to the reader, so nothing has to be captured from stderr.
 */
#include "base/login_settings.h"
#include "named_rows.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <sstream>

namespace {

// Counts line ends, so a warning is counted only if it is finished with a newline, and one that
// runs over two lines counts twice.
int LineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// What stands at the path when the settings are read. Only File uses the content of the row.
enum class Kind { File, Missing, Directory, Fifo };

// One row: what is found at the path and what has to come of it. A refused value shows as the
// default, "root" or "pelko", together with a warning.
struct SettingsCase {
    const char* name;
    Kind kind;
    std::string content;
    std::string user;      // GBK bytes
    std::string password;  // GBK bytes
    int warnings;          // lines on stderr
    std::string mention;   // a text the warning holds, if any
};
using named_rows::PrintTo;

// Fills the text up to exactly `size` bytes: for 65536 it is stretched to 65535 and the newline
// makes the last one. The semicolon turns the filling into a comment line, so it adds size without
// adding settings. The text has to be shorter than size - 1, or resize would cut it.
std::string Padded(std::string text, size_t size) {
    text += ';';
    text.resize(size - 1, 'x');
    return text + '\n';
}

const std::string kLogin = "[login]\n";

class SettingsFile : public ::testing::TestWithParam<SettingsCase> {
  protected:
    QTemporaryDir dir;
    // Built from `dir`, so it has to stay declared after it: members are initialised in the order
    // of their declaration.
    QString path = dir.path() + "/tarnvex-mini.conf";
    std::string err;
};

// What each file gives. Every refused value falls back to its default with one line on stderr
// that never shows the value; each planted secret is the word "secret".
TEST_P(SettingsFile, GivesItsLoginOrTheDefaults) {
    const SettingsCase& c = GetParam();
    // mkfifo takes the name as bytes, so the path is converted the way Qt itself does it for file
    // names.
    const QByteArray name = QFile::encodeName(path);
    switch (c.kind) {
        // The block matters: leaving it destroys the QFile, which flushes and closes it, so the
        // reader below finds the whole content.
        case Kind::File: {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content.data(), static_cast<qint64>(c.content.size()));
            break;
        }
        case Kind::Missing:
            break;
        case Kind::Directory:
            // Makes a directory with the name of the settings file itself, not the folder around
            // it.
            ASSERT_TRUE(QDir().mkpath(path));
            break;
        case Kind::Fifo:
            // Nobody ever writes to it: opening it to read would wait for ever.
            ASSERT_EQ(mkfifo(name.constData(), 0600), 0);
            break;
    }
    const LoginAccount login = ReadLoginSettings(path, err);
    EXPECT_EQ(login.user, c.user);
    EXPECT_EQ(login.password, c.password);
    // An exact count, so a row with 0 also proves that the reader stays silent, and a refused
    // value may not be reported twice.
    EXPECT_EQ(LineCount(err), c.warnings) << err;
    if (!c.mention.empty()) {
        EXPECT_NE(err.find(c.mention), std::string::npos) << err;
    }
    // Checked in each row, whether or not it plants the word, since a warning must not quote a
    // value even when it names the key.
    EXPECT_EQ(err.find("secret"), std::string::npos) << err;
}

// A refused value leaves the other one alone: a name with ">" gives "root" but keeps "pw". Prompt
// texts are refused in the name and taken in the password, as in "a>name:". A semicolon opens a
// comment at the start of a line and is plain text inside a value. The limit is tried at 65536
// bytes, still read, and at 65 * 1024 = 66560, refused as a whole, so its "user=admin" does not
// count. The mention ":2:" counts lines from 1, with "[login]" as the first.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsFile,
    ::testing::Values(
        SettingsCase{"MissingFileIsSilent", Kind::Missing, "", "root", "pelko", 0, ""},
        SettingsCase{"BothValues", Kind::File, kLogin + "user=admin\npassword=pw\n", "admin", "pw",
                     0, ""},
        SettingsCase{"SemicolonIsPartOfTheValue", Kind::File, kLogin + "password=abc;def\n", "root",
                     "abc;def", 0, ""},
        SettingsCase{"CommaIsPartOfTheValue", Kind::File, kLogin + "password=abc,def\n", "root",
                     "abc,def", 0, ""},
        SettingsCase{"QuotesAndBlanksArePartOfTheValue", Kind::File,
                     kLogin + "password=\"s3 word\" \\n\n", "root", "\"s3 word\" \\n", 0, ""},
        SettingsCase{"OnlyTheFirstEqualsSignSplits", Kind::File, kLogin + " user =a=b\n", "a=b",
                     "pelko", 0, ""},
        SettingsCase{"CrLfLineEnds", Kind::File, "[login]\r\nuser=admin\r\npassword=pw\r\n",
                     "admin", "pw", 0, ""},
        SettingsCase{"RawCrInsideIsRefused", Kind::File, kLogin + "password=pw\rsecret\n", "root",
                     "pelko", 1, "login/password holds a control character"},
        SettingsCase{"TabIsRefused", Kind::File, kLogin + "password=pw\tsecret\n", "root", "pelko",
                     1, "control character"},
        SettingsCase{"CommentsBlankLinesAndAByteOrderMark", Kind::File,
                     "\xEF\xBB\xBF; made by hand\n\n  # login\n[login]\nuser=admin\n", "admin",
                     "pelko", 0, ""},
        SettingsCase{"LastOfTwiceGivenKeyCounts", Kind::File, kLogin + "user=a\nuser=b\n", "b",
                     "pelko", 0, ""},
        SettingsCase{"GbkCharactersAreDeviceBytes", Kind::File,
                     kLogin + "user=\xE7\xAE\xA1\xE7\x90\x86\n",  // 管理
                     "\xB9\xDC\xC0\xED", "pelko", 0, ""},
        SettingsCase{"CharacterGbkCannotHoldIsRefused", Kind::File,
                     kLogin + "password=secret\xF0\x9F\x98\x80\n", "root", "pelko", 1,
                     "cannot take"},
        SettingsCase{"BytesThatAreNoUtf8AreRefused", Kind::File, kLogin + "user=\xFF\xFE\n", "root",
                     "pelko", 1, "login/user"},
        SettingsCase{"EmptyPasswordIsTaken", Kind::File, kLogin + "password=\n", "root", "", 0, ""},
        SettingsCase{"UnknownKeyIsNamed", Kind::File, kLogin + "usr=admin\npassword=pw\n", "root",
                     "pw", 1, "unknown key \"usr\" in [login]"},
        SettingsCase{"KeyOutsideAnySection", Kind::File, "user=admin\n", "root", "pelko", 1,
                     "outside [login]"},
        SettingsCase{"MisspeltSectionIsNamedAndItsKeysIgnored", Kind::File,
                     "[Login]\nuser=admin\npassword=secret\n", "root", "pelko", 1,
                     "unknown section [Login]"},
        SettingsCase{"LineWithoutEqualsSign", Kind::File, kLogin + "secret\nuser=admin\n", "admin",
                     "pelko", 1, ":2: the line is neither"},
        SettingsCase{"UserPromptInTheName", Kind::File, kLogin + "user=adm>in\npassword=pw\n",
                     "root", "pw", 1, "login/user holds a text of the device's prompts"},
        SettingsCase{"NamePromptInTheName", Kind::File, kLogin + "user=my name:x\n", "root",
                     "pelko", 1, "login/user"},
        SettingsCase{"PasswordPromptInTheName", Kind::File, kLogin + "user=password:\n", "root",
                     "pelko", 1, "login/user"},
        SettingsCase{"LinuxPromptsInTheName", Kind::File, kLogin + "user=admin login:\n", "root",
                     "pelko", 1, "login/user"},
        SettingsCase{"LinuxPasswordPromptInTheName", Kind::File, kLogin + "user=Password:x\n",
                     "root", "pelko", 1, "login/user"},
        SettingsCase{"PromptTextsInThePasswordAreTaken", Kind::File, kLogin + "password=a>name:\n",
                     "root", "a>name:", 0, ""},
        SettingsCase{"FileOf64KiBIsRead", Kind::File, Padded(kLogin + "user=admin\n", 65536),
                     "admin", "pelko", 0, ""},
        SettingsCase{"FileOf65KiBIsRefused", Kind::File, Padded(kLogin + "user=admin\n", 65 * 1024),
                     "root", "pelko", 1, "larger than 64 KiB"},
        SettingsCase{"DirectoryIsRefused", Kind::Directory, "", "root", "pelko", 1, "cannot read"},
        SettingsCase{"FifoIsRefusedWithoutWaiting", Kind::Fifo, "", "root", "pelko", 1,
                     "not a regular file"}),
    RowName);

// 7919 is odd, so i * 7919 runs through all 256 byte values before it repeats, starting 0x00,
// 0xEF, 0xDE; 4096 bytes make 16 rounds. Line ends, "=", "[" and bytes that are no UTF-8 are
// therefore among them, and the bytes are the same in each run. The warnings are left unchecked;
// only the defaults have to survive.
TEST(SettingsText, GarbageNeverCrashesAndNeverLeaksIntoTheLogin) {
    std::string garbage;
    for (int i = 0; i < 4096; ++i)
        garbage.push_back(static_cast<char>((i * 7919) & 0xFF));
    std::string err;
    LoginAccount login = ParseLoginSettings(garbage, "f", err);
    EXPECT_EQ(login.user, "root");
    EXPECT_EQ(login.password, "pelko");
}

}  // namespace

// The path comes from the environment (XDG_CONFIG_HOME, HOME): a folder named to act on the
// terminal is shown escaped.
TEST(SettingsFilePath, IsPrintedWithItsControlCharactersEscaped) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/\x1b]0;T\x07";
    // A directory at this place makes the reader complain, and the complaint is what prints the
    // path.
    ASSERT_TRUE(QDir().mkpath(folder + "/tarnvex-mini.conf"));  // a folder where the file should be
    std::string err;
    ReadLoginSettings(folder + "/tarnvex-mini.conf", err);
    // The doubled backslashes look for the escapes as visible text, four characters for each
    // control byte. The check after it makes sure that the raw escape byte is not printed as well.
    EXPECT_NE(err.find("\\x1b]0;T\\x07/tarnvex-mini.conf"), std::string::npos) << err;
    EXPECT_EQ(err.find('\x1b'), std::string::npos);
}
