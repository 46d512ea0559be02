#include "shell/context_menu/menu_entries.h"

namespace shell::context_menu {

namespace {

// Entries in groups; a separator goes between two groups that have entries.
class MenuBuilder {
  public:
    void add(EntryKind kind, std::string text = {}) {
        if (group_ended_ && !entries_.empty()) {
            entries_.push_back({EntryKind::Separator, {}});
        }
        group_ended_ = false;
        entries_.push_back({kind, std::move(text)});
    }
    void end_group() { group_ended_ = true; }
    std::vector<Entry> take() { return std::move(entries_); }

  private:
    std::vector<Entry> entries_;
    bool group_ended_ = false;
};

}  // namespace

std::vector<Entry> menu_entries(const MenuRequest& request) {
    MenuBuilder menu;
    if (request.editable && !request.misspelled_word.empty()) {
        for (const std::string& suggestion : request.suggestions) {
            menu.add(EntryKind::Suggestion, suggestion);
        }
        if (request.can_add_word) {
            menu.add(EntryKind::AddWord);
        }
        menu.end_group();
    }
    if (request.link) {
        menu.add(EntryKind::CopyLinkAddress);
    }
    if (request.can_copy) {
        menu.add(EntryKind::Copy);
    }
    if (request.editable) {
        if (request.can_paste) {
            menu.add(EntryKind::Paste);
        }
        if (request.can_select_all) {
            menu.add(EntryKind::SelectAll);
        }
    }
    menu.end_group();
    if (!request.editable && !request.link && !request.can_copy) {
        menu.add(EntryKind::Back);
        menu.add(EntryKind::Forward);
        menu.add(EntryKind::Reload);
        menu.end_group();
    }
    if (request.inspect) {
        menu.add(EntryKind::Inspect);
    }
    return menu.take();
}

}  // namespace shell::context_menu
