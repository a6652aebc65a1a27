/*
 * Judges every name by one set of rules, in which only the greatest length differs between
 * interfaces and namespaces. NameListProblem takes the checker as a function pointer and adds the
 * rules of a list. A checker's answer is worded to follow "is", as in "name 2 is an empty name".
 */
#include "cli/port_names.h"

#include <set>

namespace {

constexpr size_t kInterfaceNameMax = 15;  // IFNAMSIZ, its NUL left out
constexpr size_t kNamespaceNameMax = 255;

bool Allowed(char c) {
    // Plain ASCII ranges, so the answer does not change with the locale, and the bytes of a UTF-8
    // letter outside ASCII are refused.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

std::optional<std::string> NameProblem(std::string_view name, size_t max) {
    if (name.empty())
        return "an empty name";
    if (name.size() > max)
        return "longer than " + std::to_string(max) + " bytes";
    for (char c : name) {
        if (!Allowed(c))
            return "a character other than a letter, a digit, '.', '-' or '_'";
    }
    if (name[0] == '-' || name[0] == '.')
        return std::string("a name that starts with '") + name[0] + "'";
    // `ip netns delete all` deletes every namespace; "all" and "default" also name the
    // kernel's settings of every interface.
    if (name == "all" || name == "default")
        return "a word kept for every interface (\"" + std::string(name) + "\")";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> InterfaceNameProblem(std::string_view name) {
    return NameProblem(name, kInterfaceNameMax);
}

std::optional<std::string> NamespaceNameProblem(std::string_view name) {
    return NameProblem(name, kNamespaceNameMax);
}

std::optional<std::string> NameListProblem(
    const std::vector<std::string>& names, size_t limit,
    std::optional<std::string> (*problem)(std::string_view name)) {
    if (names.size() > limit)
        return "more than " + std::to_string(limit) + " names";
    std::set<std::string> seen;
    for (size_t i = 0; i < names.size(); ++i) {
        // A refused name is not repeated: it may hold anything.
        if (auto why = problem(names[i]))
            return "name " + std::to_string(i + 1) + " is " + *why;
        // names[i] has passed `problem` by now, so it can be shown: {"usb0", "usb1", "usb0"} stops
        // at i = 2 with "usb0 is given twice".
        if (!seen.insert(names[i]).second)
            return names[i] + " is given twice";
    }
    return std::nullopt;
}

std::vector<std::string> SplitPortList(std::string_view text) {
    std::vector<std::string> names;
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        // Empty pieces are kept, for NameProblem to refuse: "usb0,,usb1" gives three names,
        // "usb0," gives "usb0" and "", and an empty text gives one empty name.
        names.emplace_back(text.substr(at, comma == std::string_view::npos ? comma : comma - at));
        if (comma == std::string_view::npos)
            return names;
        at = comma + 1;
    }
}
