/*
 * Looks up texts by number in a map built on first use; an unknown number gives a null QString.
 */
#include "res/string_table.h"

#include <map>

namespace {

const std::map<int, const char*>& Table() {
    static const std::map<int, const char*> table = {
        {103, "Windows initialize communicate port fail."},
        {110, "確定"},
    };
    return table;
}

}  // namespace

QString LoadResString(int id) {
    auto it = Table().find(id);
    return it == Table().end() ? QString() : QString::fromUtf8(it->second);
}
