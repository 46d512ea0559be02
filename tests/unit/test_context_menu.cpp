#include <QtTest>

#include <vector>

#include "shell/context_menu/menu_entries.h"

using shell::context_menu::Entry;
using shell::context_menu::EntryKind;
using shell::context_menu::MenuRequest;
using Entries = std::vector<Entry>;

Q_DECLARE_METATYPE(MenuRequest)
Q_DECLARE_METATYPE(Entries)

namespace {

MenuRequest chat_box() {
    MenuRequest request;
    request.editable = true;
    request.can_paste = true;
    request.can_select_all = true;
    request.can_add_word = true;
    request.inspect = true;
    return request;
}

MenuRequest misspelt(std::vector<std::string> suggestions, bool can_add_word = true) {
    MenuRequest request = chat_box();
    request.can_copy = true;  // the engine selects the word under the pointer
    request.misspelled_word = "recieve";
    request.suggestions = std::move(suggestions);
    request.can_add_word = can_add_word;
    return request;
}

MenuRequest with(MenuRequest request, bool MenuRequest::*field, bool value) {
    request.*field = value;
    return request;
}

}  // namespace

class ContextMenuTest : public QObject {
    Q_OBJECT
  private slots:
    void offers_only_what_works_data() {
        QTest::addColumn<MenuRequest>("request");
        QTest::addColumn<Entries>("expected");
        using enum EntryKind;
        const Entry separator{Separator, {}};
        const Entry inspect{Inspect, {}};

        const MenuRequest page = with(MenuRequest{}, &MenuRequest::inspect, true);
        QTest::newRow("the page")
            << page << Entries{{Back, {}}, {Forward, {}}, {Reload, {}}, separator, inspect};
        QTest::newRow("the page, no inspector")
            << MenuRequest{} << Entries{{Back, {}}, {Forward, {}}, {Reload, {}}};
        QTest::newRow("a link") << with(page, &MenuRequest::link, true)
                                << Entries{{CopyLinkAddress, {}}, separator, inspect};
        QTest::newRow("a selection")
            << with(page, &MenuRequest::can_copy, true) << Entries{{Copy, {}}, separator, inspect};
        QTest::newRow("a selected link")
            << with(with(page, &MenuRequest::can_copy, true), &MenuRequest::link, true)
            << Entries{{CopyLinkAddress, {}}, {Copy, {}}, separator, inspect};
        QTest::newRow("a chat box")
            << chat_box() << Entries{{Paste, {}}, {SelectAll, {}}, separator, inspect};
        QTest::newRow("a chat box, nothing to paste")
            << with(chat_box(), &MenuRequest::can_paste, false)
            << Entries{{SelectAll, {}}, separator, inspect};
        QTest::newRow("a misspelt word") << misspelt({"receive", "relieve"})
                                         << Entries{{Suggestion, "receive"},
                                                    {Suggestion, "relieve"},
                                                    {AddWord, {}},
                                                    separator,
                                                    {Copy, {}},
                                                    {Paste, {}},
                                                    {SelectAll, {}},
                                                    separator,
                                                    inspect};
        QTest::newRow("a misspelt word without suggestions")
            << misspelt({}) << Entries{{AddWord, {}},   separator, {Copy, {}}, {Paste, {}},
                                       {SelectAll, {}}, separator, inspect};
        QTest::newRow("a misspelt word, words cannot be added")
            << misspelt({"receive"}, false)
            << Entries{{Suggestion, "receive"}, separator, {Copy, {}}, {Paste, {}},
                       {SelectAll, {}},         separator, inspect};
        QTest::newRow("nothing to offer: no separators")
            << misspelt({}, false)
            << Entries{{Copy, {}}, {Paste, {}}, {SelectAll, {}}, separator, inspect};
        // A misspelt word outside a text field cannot be replaced.
        QTest::newRow("a misspelt word on the page")
            << with(misspelt({"receive"}), &MenuRequest::editable, false)
            << Entries{{Copy, {}}, separator, inspect};
    }
    void offers_only_what_works() {
        QFETCH(MenuRequest, request);
        QFETCH(Entries, expected);
        const Entries entries = shell::context_menu::menu_entries(request);
        if (entries != expected) {
            QString shown;
            for (const Entry& entry : entries) {
                shown += QString::number(static_cast<int>(entry.kind)) + QLatin1Char(':') +
                         QString::fromStdString(entry.text) + QLatin1Char(' ');
            }
            QFAIL(qPrintable(QStringLiteral("menu: ") + shown));
        }
    }
};

QTEST_APPLESS_MAIN(ContextMenuTest)
#include "test_context_menu.moc"
