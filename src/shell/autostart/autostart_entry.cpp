#include "shell/autostart/autostart_entry.h"

namespace shell::autostart {

namespace {

constexpr std::string_view kGroup = "[Desktop Entry]";
// Characters that make an Exec argument need double quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
// Characters that a backslash escapes inside double quotes.
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Desktop files say true or false; GLib's key files, which GNOME reads them with, also take 1
// and 0.
std::optional<bool> boolean_value(std::string_view value) {
    if (value == "true" || value == "1") {
        return true;
    }
    if (value == "false" || value == "0") {
        return false;
    }
    return std::nullopt;
}

}  // namespace

EntryFlags read_entry_flags(std::string_view text) {
    EntryFlags flags;
    bool in_group = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // Only the first "[Desktop Entry]" counts; a later group ends it.
            in_group = line == kGroup && !flags.has_desktop_entry_group;
            flags.has_desktop_entry_group = flags.has_desktop_entry_group || in_group;
            continue;
        }
        const auto equals = line.find('=');
        if (!in_group || equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string_view value = trimmed(line.substr(equals + 1));
        if (key == "Exec") {
            flags.has_exec = !value.empty();
        } else if (key == "Hidden") {
            flags.hidden = boolean_value(value).value_or(false);
        } else if (key == "X-GNOME-Autostart-enabled") {
            flags.gnome_disabled = !boolean_value(value).value_or(true);
        }
    }
    return flags;
}

bool starts_at_login(const std::optional<std::string>& user_file,
                     const std::optional<std::string>& system_file) {
    const std::optional<std::string>& effective = user_file ? user_file : system_file;
    if (!effective) {
        return false;
    }
    const EntryFlags flags = read_entry_flags(*effective);
    return flags.has_desktop_entry_group && flags.has_exec && !flags.hidden &&
           !flags.gnome_disabled;
}

Change change_for(bool turn_on, const std::optional<std::string>& system_file) {
    if (turn_on) {
        return Change::Write;
    }
    // Removing the user's file would bring a system entry of the same name back into force.
    return starts_at_login(std::nullopt, system_file) ? Change::WriteHidden : Change::Remove;
}

std::string exec_argument(std::string_view argument) {
    std::string result;
    const bool quote =
        argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
    if (quote) {
        result += '"';
    }
    for (const char c : argument) {
        if (quote && kEscapedInQuotes.find(c) != std::string_view::npos) {
            result += '\\';
        }
        result += c;
        if (c == '%') {
            result += '%';
        }
    }
    if (quote) {
        result += '"';
    }
    return result;
}

std::string string_value(std::string_view text) {
    std::string result;
    for (const char c : text) {
        switch (c) {
            case '\\':
                result += "\\\\";
                break;
            case '\n':
                result += "\\n";
                break;
            case '\t':
                result += "\\t";
                break;
            case '\r':
                result += "\\r";
                break;
            default:
                result += c;
        }
    }
    return result;
}

std::string entry_text(const EntryFields& fields, bool hidden) {
    std::string text;
    text += "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Version=1.4\n";
    text += "Name=" + string_value(fields.name) + "\n";
    if (!fields.comment.empty()) {
        text += "Comment=" + string_value(fields.comment) + "\n";
    }
    text += "Exec=" + string_value(exec_argument(fields.program_path)) + " " +
            std::string(kHiddenArgument) + "\n";
    // Once the program is uninstalled the session skips the entry instead of failing on it.
    text += "TryExec=" + string_value(fields.program_path) + "\n";
    if (!fields.icon.empty()) {
        text += "Icon=" + string_value(fields.icon) + "\n";
    }
    text += "Terminal=false\n";
    // It starts in the tray: no busy pointer waiting for a window.
    text += "StartupNotify=false\n";
    if (hidden) {
        text += "Hidden=true\n";
    }
    return text;
}

}  // namespace shell::autostart
