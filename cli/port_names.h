// The names of a station's ports: a network interface (`ports setup usb0`), and the network
// namespace named after it that a batch takes with --ports. Pure: the names are checked
// before any of them reaches a command line of `ip` or a path under /run/netns.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Why `name` cannot be an interface's name here: empty, longer than 15 bytes (IFNAMSIZ less
// its NUL), a byte other than a letter, a digit, '.', '-' or '_', a '-' or '.' first (an
// option, ".", ".."), or one of the words that `ip` and the kernel keep for all of them
// ("all", "default"). Nothing when it is fine.
std::optional<std::string> InterfaceNameProblem(std::string_view name);

// The same for a named network namespace: the rules of an interface's name, but up to 255
// bytes (a file name under /run/netns).
std::optional<std::string> NamespaceNameProblem(std::string_view name);

// The names of a list, each checked by `problem` (one of the two above): none twice, at most
// `limit`. Nothing when they are fine, else what is wrong, naming the name.
std::optional<std::string> NameListProblem(
    const std::vector<std::string>& names, size_t limit,
    std::optional<std::string> (*problem)(std::string_view name));

// --ports NAME[,NAME...] split at the commas, as written.
std::vector<std::string> SplitPortList(std::string_view text);
