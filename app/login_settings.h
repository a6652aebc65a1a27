// The IAD's login name and password are settings, not built-in secrets: a per-user INI
// file may change them, and without one the factory defaults apply.
#pragma once

#include <QString>
#include <ostream>
#include <string>

struct LoginSettings {
    std::string user;      // GBK bytes
    std::string password;  // GBK bytes
};

// $XDG_CONFIG_HOME/tarnvex-mini/tarnvex-mini.conf (~/.config when the variable is unset).
QString DefaultLoginSettingsPath();

// Reads [login] user= and password= from `path`. A missing file or key gives the default;
// an unreadable or malformed file, or a value that is not a single line of text the IAD can
// take, gives the default and one line on `err`. The password is never written anywhere.
LoginSettings ReadLoginSettings(const QString& path, std::ostream& err);

// Reads the default file into g_loginUser and g_loginPassword, warnings on stderr.
void LoadLoginSettings();
