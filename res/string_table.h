// The string table: every user-visible text, looked up by its number.
#pragma once

#include <QString>

// The text of entry `id`; empty when there is no such entry.
QString LoadResString(int id);
