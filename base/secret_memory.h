// Passwords in memory: the IAD's login password and the PPPoE password must not outlive
// their use in readable form, nor end up in a core dump.
#pragma once

#include <QString>
#include <string>

// Not dumpable (no core file, no debugger attach by the same user) and no core size. Both
// programs hold the login password from start-up to the end, so this lasts for the process.
void KeepSecretsOutOfCoreDumps();

// Overwrites the bytes the text holds (in a way the compiler keeps) and empties it.
void WipeSecret(std::string& text);
void WipeSecret(QString& text);
