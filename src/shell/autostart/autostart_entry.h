#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/api/autostart.h"

namespace shell::autostart {

// What the session's autostart entry of the program says.
struct EntryFlags {
    bool has_desktop_entry_group = false;
    bool has_exec = false;
    bool hidden = false;          // Hidden=true: the entry counts as deleted
    bool gnome_disabled = false;  // X-GNOME-Autostart-enabled=false
};

// Reads the keys that decide autostart from the "[Desktop Entry]" group of a desktop file.
EntryFlags read_entry_flags(std::string_view text);

// Whether the session starts the program at login. The user's file (in $XDG_CONFIG_HOME/
// autostart) overrides a same-named file in a system autostart folder; a file with no
// "[Desktop Entry]" group or no Exec starts nothing.
bool starts_at_login(const std::optional<std::string>& user_file,
                     const std::optional<std::string>& system_file);

struct EntryFields {
    std::string name;
    std::string comment;
    std::string icon;
    std::string program_path;
};

// The user's autostart entry: it starts `program_path` with --hidden; with `hidden`, it only
// masks a same-named system entry (Hidden=true).
std::string entry_text(const EntryFields& fields, bool hidden);

// What turning autostart on or off does to the user's file.
enum class Change { Write, WriteHidden, Remove };
Change change_for(bool turn_on, const std::optional<std::string>& system_file);

// One argument of an Exec key, quoted by the desktop-entry rules where it needs quoting, with
// '%' doubled; the result is still to be escaped as a string value.
std::string exec_argument(std::string_view argument);
// A string value of a desktop file: backslash, newline, tab and carriage return escaped.
std::string string_value(std::string_view text);

}  // namespace shell::autostart
