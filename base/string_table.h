// The string table: every user-visible text, looked up by its number.
#pragma once

#include <QString>
#include <vector>

// The text of entry `id`; empty when there is no such entry.
QString LoadResString(int id);

// The agreement page's text: entries 141, 142, 143, 144, 146, 147 and 148 joined as they
// stand (145 is the version label and not part of it).
QString LoadAgreementText();

// Every entry number the table holds, ascending.
std::vector<int> ResStringIds();
