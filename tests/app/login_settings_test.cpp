/*
 * Checks how the login is read from a settings file, using a fresh temporary directory per test.
 * Each test writes the file or leaves it out, calls ReadLoginSettings, then compares user,
 * password and the warnings collected in a string stream. A value that is missing or unusable
 * falls back to its default.
 */
#include "app/login_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sstream>

namespace {

class LoginSettingsFile : public ::testing::Test {
  protected:
    // Opening with WriteOnly truncates, so a second call replaces the earlier content.
    QString Write(const QByteArray& content) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    QTemporaryDir dir;
    // Built from dir, which must therefore stay declared before it.
    QString path = dir.path() + "/tarnvex-mini.conf";
    std::ostringstream err;
};

int LineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

TEST_F(LoginSettingsFile, MissingFileGivesTheDefaultsSilently) {
    LoginSettings login = ReadLoginSettings(path, err);
    EXPECT_EQ(login.user, "root");
    EXPECT_EQ(login.password, "pelko");
    EXPECT_EQ(err.str(), "");
}

TEST_F(LoginSettingsFile, ValuesFromTheFileAreUsedAsDeviceBytes) {
    Write("[login]\nuser=admin\npassword=\"s3cret word\"\n");
    LoginSettings login = ReadLoginSettings(path, err);
    EXPECT_EQ(login.user, "admin");
    EXPECT_EQ(login.password, "s3cret word");
    EXPECT_EQ(err.str(), "");

    // The six UTF-8 bytes must come out as four GBK bytes, and the absent password returns to its
    // default.
    Write("[login]\nuser=\xE7\xAE\xA1\xE7\x90\x86\n");  // 管理: two GBK characters
    login = ReadLoginSettings(path, err);
    EXPECT_EQ(login.user, "\xB9\xDC\xC0\xED");
    EXPECT_EQ(login.password, "pelko");
}

TEST_F(LoginSettingsFile, UnreadableFileGivesDefaultsAndOneLine) {
    // Unlike removed permissions, this also defeats reading when the tests run as root.
    ASSERT_TRUE(QDir().mkpath(path));  // a directory where the file should be
    LoginSettings login = ReadLoginSettings(path, err);
    EXPECT_EQ(login.user, "root");
    EXPECT_EQ(login.password, "pelko");
    EXPECT_EQ(LineCount(err.str()), 1) << err.str();
    EXPECT_NE(err.str().find("cannot read"), std::string::npos);
}

TEST_F(LoginSettingsFile, WrongTypesAndControlCharactersFallBackWithoutShowingThePassword) {
    // The unquoted comma makes QSettings read a list, and the escaped \n becomes a real newline;
    // each bad value costs one warning line.
    Write("[login]\nuser=a, b\npassword=\"pel\\nko-secret\"\n");
    LoginSettings login = ReadLoginSettings(path, err);
    EXPECT_EQ(login.user, "root");
    EXPECT_EQ(login.password, "pelko");
    EXPECT_EQ(LineCount(err.str()), 2) << err.str();
    EXPECT_EQ(err.str().find("secret"), std::string::npos) << err.str();
}

TEST_F(LoginSettingsFile, GarbageNeverCrashesAndNeverLeaksIntoTheLogin) {
    // The multiplier is odd, so every 256 steps run through all byte values once, zero included.
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage.append(static_cast<char>((i * 7919) & 0xFF));
    Write(garbage);
    LoginSettings login = ReadLoginSettings(path, err);
    EXPECT_EQ(login.user, "root");
    EXPECT_EQ(login.password, "pelko");
}
