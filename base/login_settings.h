// The IAD's login name and password are settings, not built-in secrets: a per-user file may
// change them, and without one the factory defaults apply.
#pragma once

#include <QString>
#include <string>

#include "base/login_settings_text.h"

// $XDG_CONFIG_HOME/tarnvex-mini/tarnvex-mini.conf (~/.config when the variable is unset).
QString DefaultLoginSettingsPath();

// Reads the file at `path` (see ParseLoginSettings for what it may hold). A missing file
// gives the defaults silently. Anything but a regular file of at most kLoginSettingsMaxBytes
// (a directory, a FIFO, a device, a larger file) or a file that cannot be read gives the
// defaults and one line appended to `warnings`; it is never waited for. The password is never
// written anywhere. The account says which it is (origin) and the path it looked at.
LoginAccount ReadLoginSettings(const QString& path, std::string& warnings);

// Reads the default file into g_loginUser and g_loginPassword, warnings on stderr. The wizard
// reads it for every login attempt it makes, so that a corrected file counts at once.
void LoadLoginSettings();
