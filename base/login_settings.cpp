#include "base/login_settings.h"

#include <QFile>
#include <QStandardPaths>
#include <cstdio>

#include "base/program_name.h"
#include "base/secret_memory.h"
#include "base/settings.h"
#include "base/small_file.h"
#include "base/text_escape.h"

QString DefaultLoginSettingsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/tarnvex-mini/tarnvex-mini.conf";
}

LoginAccount ReadLoginSettings(const QString& path, std::string& warnings) {
    // The path comes from the environment: it is printed with its control characters escaped.
    const std::string shownPath = EscapeControls(path.toStdString());
    SmallFile file = ReadSmallFile(QFile::encodeName(path).toStdString(), kLoginSettingsMaxBytes);
    if (!file.content) {
        if (!file.missing)
            warnings += std::string(ProgramName()) + ": cannot read " + shownPath + " (" +
                        file.why + "); using the built-in login settings\n";
        return {settings_defaults::kLoginUser, settings_defaults::kLoginPassword,
                LoginOrigin::Defaults, shownPath};
    }
    LoginAccount login = ParseLoginSettings(*file.content, shownPath, warnings);
    WipeSecret(*file.content);  // the file's text holds the password
    login.origin = LoginOrigin::SettingsFile;
    login.settingsPath = shownPath;
    return login;
}

void LoadLoginSettings() {
    std::string warnings;
    LoginAccount login = ReadLoginSettings(DefaultLoginSettingsPath(), warnings);
    // Through stdio: the standard C++ streams alone would double what a start costs in memory.
    std::fputs(warnings.c_str(), stderr);
    g_loginUser = login.user;
    WipeSecret(g_loginPassword);
    g_loginPassword = std::move(login.password);
    WipeSecret(login.password);
}
