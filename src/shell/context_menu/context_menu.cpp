#include "shell/context_menu/context_menu.h"

#include <QMenu>
#include <QWebEngineContextMenuRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "shell/context_menu/menu_entries.h"
#include "shell/window/webview_window.h"

namespace shell::context_menu {

namespace {

MenuRequest describe(const QWebEngineContextMenuRequest& request, const MenuOptions& options) {
    const auto flags = request.editFlags();
    MenuRequest described;
    described.editable = request.isContentEditable();
    described.can_copy = flags.testFlag(QWebEngineContextMenuRequest::CanCopy);
    described.can_paste = flags.testFlag(QWebEngineContextMenuRequest::CanPaste);
    described.can_select_all = flags.testFlag(QWebEngineContextMenuRequest::CanSelectAll);
    described.link = request.linkUrl().isValid();
    described.misspelled_word = request.misspelledWord().toStdString();
    for (const QString& suggestion : request.spellCheckerSuggestions()) {
        described.suggestions.push_back(suggestion.toStdString());
    }
    described.can_add_word = static_cast<bool>(options.add_word);
    described.inspect = options.inspect;
    return described;
}

QAction* page_action(QWebEnginePage& page, EntryKind kind) {
    switch (kind) {
        case EntryKind::Copy:
            return page.action(QWebEnginePage::Copy);
        case EntryKind::Paste:
            return page.action(QWebEnginePage::Paste);
        case EntryKind::SelectAll:
            return page.action(QWebEnginePage::SelectAll);
        case EntryKind::CopyLinkAddress:
            return page.action(QWebEnginePage::CopyLinkToClipboard);
        case EntryKind::Back:
            return page.action(QWebEnginePage::Back);
        case EntryKind::Forward:
            return page.action(QWebEnginePage::Forward);
        case EntryKind::Reload:
            return page.action(QWebEnginePage::Reload);
        case EntryKind::Inspect:
            return page.action(QWebEnginePage::InspectElement);
        case EntryKind::Suggestion:
        case EntryKind::AddWord:
        case EntryKind::Separator:
            break;
    }
    return nullptr;
}

void show_menu(QWebEngineView& view, const MenuOptions& options, const QPoint& position) {
    const QWebEngineContextMenuRequest* request = view.lastContextMenuRequest();
    if (request == nullptr) {
        return;
    }
    QWebEnginePage& page = *view.page();
    const QString misspelled = request->misspelledWord();
    auto* menu = new QMenu(&view);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const Entry& entry : menu_entries(describe(*request, options))) {
        switch (entry.kind) {
            case EntryKind::Separator:
                menu->addSeparator();
                break;
            case EntryKind::Suggestion: {
                const QString word = QString::fromStdString(entry.text);
                QString label = word;
                // An ampersand in a menu text marks the shortcut letter.
                label.replace(QLatin1Char('&'), QStringLiteral("&&"));
                QObject::connect(menu->addAction(label), &QAction::triggered, &page,
                                 [&page, word] { page.replaceMisspelledWord(word); });
                break;
            }
            case EntryKind::AddWord:
                QObject::connect(menu->addAction(QStringLiteral("&Add to dictionary")),
                                 &QAction::triggered, &page,
                                 [add = options.add_word, misspelled] { add(misspelled); });
                break;
            default:
                menu->addAction(page_action(page, entry.kind));
                break;
        }
    }
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(view.mapToGlobal(position));
}

}  // namespace

void attach_context_menu(WebViewWindow& window, MenuOptions options) {
    QWebEngineView* view = window.view();
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, view,
                     [view, options = std::move(options)](const QPoint& position) {
                         show_menu(*view, options, position);
                     });
}

}  // namespace shell::context_menu
