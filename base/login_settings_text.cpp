#include "base/login_settings_text.h"

#include <optional>

#include "base/codepage.h"
#include "base/markers.h"
#include "base/program_name.h"
#include "base/settings.h"

namespace {

constexpr std::string_view kBlanks = " \t";

// "tarnvex-mini: " or the command line's name: the program that reads the file.
std::string Own() {
    return std::string(ProgramName()) + ": ";
}

std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    // The second search cannot fail, since a non-blank character was found: " user " gives first
    // 1, last 4 and so length 4.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool HasControlCharacter(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// A name from the file as it may be shown: short printable ASCII, else a stand-in.
std::string Shown(std::string_view name) {
    // The name ends up in a warning, so control characters and overlong text from the file must
    // not reach the output.
    if (name.empty() || name.size() > 40)
        return "(an unprintable name)";
    for (unsigned char c : name)
        if (c < 0x20 || c >= 0x7F)
            return "(an unprintable name)";
    return std::string(name);
}

}  // namespace

std::optional<std::string> LoginValueBytes(std::string_view value, bool isUser, const char*& why) {
    if (HasControlCharacter(value)) {
        why = "holds a control character";
        return std::nullopt;
    }
    std::optional<std::string> gbk = Utf8ToGbk(value);
    if (!gbk) {
        why = "holds characters the IAD cannot take";
        return std::nullopt;
    }
    if (isUser) {
        for (std::string_view prompt :
             {marker::kUserPrompt, marker::kNamePrompt, marker::kPasswordPrompt,
              marker::kLinuxNamePrompt, marker::kLinuxPasswordPrompt}) {
            if (value.find(prompt) != std::string_view::npos) {
                why =
                    "holds a text of the device's prompts (\">\", \"name:\", \"password:\", "
                    "\"login:\" or \"Password:\")";
                return std::nullopt;
            }
        }
    }
    return gbk;
}

LoginAccount ParseLoginSettings(std::string_view text, const std::string& shownPath,
                                std::string& warnings) {
    LoginAccount result{settings_defaults::kLoginUser, settings_defaults::kLoginPassword};
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);

    enum class Section { None, Login, Unknown } section = Section::None;
    int lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::string where = shownPath + ":" + std::to_string(lineNumber) + ": ";

        const std::string_view trimmed = Trimmed(line);
        if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#')
            continue;
        if (trimmed.front() == '[' && trimmed.back() == ']') {
            const std::string_view name = trimmed.substr(1, trimmed.size() - 2);
            if (name == "login") {
                section = Section::Login;
            } else {
                section = Section::Unknown;
                warnings += Own() + where + "unknown section [" + Shown(name) +
                            "] is ignored (the login settings belong in [login])\n";
            }
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            warnings += Own() + where +
                        "the line is neither [section], key=value nor a comment; it is ignored\n";
            continue;
        }
        if (section == Section::Unknown)
            continue;
        const std::string_view key = Trimmed(line.substr(0, equals));
        const std::string_view value = line.substr(equals + 1);
        const bool isUser = key == "user";
        if (section != Section::Login || (!isUser && key != "password")) {
            warnings += Own() + where + "unknown key \"" + Shown(key) + "\"" +
                        (section == Section::Login ? " in [login]" : " outside [login]") +
                        " is ignored (known: user, password)\n";
            continue;
        }
        const char* why = "";
        if (std::optional<std::string> bytes = LoginValueBytes(value, isUser, why)) {
            (isUser ? result.user : result.password) = *bytes;
        } else {
            warnings += Own() + where + "login/" + std::string(key) + ' ' + why +
                        "; using the built-in default\n";
            (isUser ? result.user : result.password) =
                isUser ? settings_defaults::kLoginUser : settings_defaults::kLoginPassword;
        }
    }
    return result;
}
