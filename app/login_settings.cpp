/*
 * Takes the login name and password from the defaults and lets an INI file replace either one.
 * ReadLoginSettings starts from the defaults and overwrites a field only when ReadText accepts its
 * value, so one bad key does not cost the other. LoadLoginSettings copies the result into the two
 * globals, replacing what they held.
 */
#include "app/login_settings.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <iostream>
#include <optional>

#include "app/codepage.h"
#include "app/settings.h"

namespace {

bool HasControlCharacter(const std::string& text) {
    // Unsigned, since GBK bytes from 0x80 up would be negative in a signed char and pass for
    // control characters.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// The key's value when it is one line of GBK-encodable text; otherwise nothing, with the
// reason in `why`.
std::optional<std::string> ReadText(QSettings& ini, const char* key, const char*& why) {
    QVariant value = ini.value(key);
    if (!value.isValid()) {
        // A null reason marks a missing key, which draws no warning. It also clears the reason a
        // previous key may have left in the caller's variable.
        why = nullptr;
        return std::nullopt;
    }
    // QSettings splits an unquoted value at commas: user=a,b arrives as a string list and is
    // refused here.
    if (value.typeId() != QMetaType::QString) {
        why = "is not a text";
        return std::nullopt;
    }
    std::optional<std::string> gbk = Utf8ToGbk(value.toString().toStdString());
    if (!gbk) {
        why = "holds characters the IAD cannot take";
        return std::nullopt;
    }
    if (HasControlCharacter(*gbk)) {
        why = "holds a control character";
        return std::nullopt;
    }
    return gbk;
}

}  // namespace

QString DefaultLoginSettingsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/tarnvex-mini/tarnvex-mini.conf";
}

LoginSettings ReadLoginSettings(const QString& path, std::ostream& err) {
    LoginSettings result{settings_defaults::kLoginUser, settings_defaults::kLoginPassword};
    const std::string shownPath = path.toStdString();
    if (!QFileInfo::exists(path))
        return result;

    // Opened only to learn whether the file can be read, and the system's reason if not.
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        err << "tarnvex-mini: cannot read " << shownPath << " ("
            << probe.errorString().toStdString() << "); using the built-in login settings\n";
        return result;
    }
    probe.close();

    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        err << "tarnvex-mini: " << shownPath
            << " is not a valid settings file; using the built-in login settings\n";
        return result;
    }
    const char* why = nullptr;
    if (auto user = ReadText(ini, "login/user", why)) {
        result.user = *user;
    } else if (why) {
        err << "tarnvex-mini: login/user in " << shownPath << ' ' << why
            << "; using the built-in default\n";
    }
    if (auto password = ReadText(ini, "login/password", why)) {
        result.password = *password;
    } else if (why) {
        err << "tarnvex-mini: login/password in " << shownPath << ' ' << why
            << "; using the built-in default\n";
    }
    return result;
}

void LoadLoginSettings() {
    LoginSettings login = ReadLoginSettings(DefaultLoginSettingsPath(), std::cerr);
    g_loginUser = login.user;
    g_loginPassword = login.password;
}
