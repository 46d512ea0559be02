#pragma once

#include <string>
#include <vector>

namespace shell::context_menu {

// What the engine says about the spot the user opened the menu on.
struct MenuRequest {
    bool editable = false;
    bool can_copy = false;
    bool can_paste = false;
    bool can_select_all = false;
    bool link = false;
    // The misspelt word under the pointer, or empty, and the engine's suggestions for it.
    std::string misspelled_word;
    std::vector<std::string> suggestions;
    // Whether a word can be added to the user's dictionary.
    bool can_add_word = false;
    // Whether the window offers the web inspector.
    bool inspect = false;
};

enum class EntryKind {
    Suggestion,
    AddWord,
    Separator,
    Copy,
    Paste,
    SelectAll,
    CopyLinkAddress,
    Back,
    Forward,
    Reload,
    Inspect,
};

struct Entry {
    EntryKind kind;
    // A suggestion's word.
    std::string text;

    bool operator==(const Entry&) const = default;
};

// The menu for a request: only what works in this program. On a misspelt word its suggestions
// and adding it to the dictionary; copying and pasting in a text field, copying a selection,
// copying a link's address; on the page itself back, forward and reload; the inspector where
// the window offers it. Separators only between groups.
std::vector<Entry> menu_entries(const MenuRequest& request);

}  // namespace shell::context_menu
