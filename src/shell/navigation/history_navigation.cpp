#include "shell/navigation/history_navigation.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWebEngineHistory>
#include <QWebEngineView>

#include <vector>

#include "shell/window/web_page.h"
#include "shell/window/webview_window.h"

namespace shell::navigation {

namespace {

Key key_of(int key) {
    switch (key) {
        case Qt::Key_Left:
            return Key::Left;
        case Qt::Key_Right:
            return Key::Right;
        case Qt::Key_Back:
            return Key::Back;
        case Qt::Key_Forward:
            return Key::Forward;
        default:
            return Key::Other;
    }
}

Modifiers modifiers_of(Qt::KeyboardModifiers held) {
    return Modifiers{held.testFlag(Qt::AltModifier), held.testFlag(Qt::ControlModifier),
                     held.testFlag(Qt::ShiftModifier), held.testFlag(Qt::MetaModifier)};
}

MouseButton button_of(Qt::MouseButton button) {
    switch (button) {
        case Qt::BackButton:
            return MouseButton::Back;
        case Qt::ForwardButton:
            return MouseButton::Forward;
        default:
            return MouseButton::Other;
    }
}

}  // namespace

HistoryNavigation::HistoryNavigation(WebViewWindow& window, std::string service_base_url)
    : QObject(&window),
      view_(window.view()),
      page_(window.page()),
      service_base_url_(std::move(service_base_url)) {
    view_->installEventFilter(this);
    for (QObject* child : view_->children()) {
        child->installEventFilter(this);
    }
}

bool HistoryNavigation::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ChildAdded:
            // Not the window's own accessors: this also runs while the window is torn down.
            if (watched == view_) {
                static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
            }
            return false;
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            const HistoryStep step =
                step_for_key(key_of(key->key()), modifiers_of(key->modifiers()));
            if (step == HistoryStep::None) {
                return false;
            }
            go(step);
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const HistoryStep step = step_for_button(button_of(mouse->button()));
            if (step == HistoryStep::None) {
                return false;
            }
            // The press moves; its release and a double click are the same gesture's.
            if (event->type() == QEvent::MouseButtonPress) {
                go(step);
            }
            return true;
        }
        default:
            return false;
    }
}

void HistoryNavigation::go(HistoryStep step) {
    if (!page_) {
        return;
    }
    QWebEngineHistory* history = page_->history();
    std::vector<std::string> entries;
    const QList<QWebEngineHistoryItem> items = history->items();
    entries.reserve(static_cast<std::size_t>(items.size()));
    for (const QWebEngineHistoryItem& item : items) {
        entries.push_back(item.url().toString(QUrl::FullyEncoded).toStdString());
    }
    const int current = history->currentItemIndex();
    if (current < 0) {
        return;
    }
    const auto target =
        history_target(step, entries, static_cast<std::size_t>(current), service_base_url_);
    if (target) {
        history->goToItem(history->itemAt(static_cast<int>(*target)));
    }
}

}  // namespace shell::navigation
