#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/api/result.h"

namespace shell::notifications {

// An icon's pixels, row after row, four bytes each: red, green, blue, alpha (not premultiplied).
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;

    bool empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const IconImage&, const IconImage&) = default;
};

// What a page asked to show.
struct PageNotificationContent {
    // The serialised origin of the document that made it.
    std::string origin;
    std::string title;
    std::string body;
    std::string tag;
    IconImage icon;
};

// A notification as the desktop's notification service takes it.
struct DesktopNotification {
    std::string app_name;
    // The service's id of the notification this one takes the place of; 0 for none.
    std::uint32_t replaces_id = 0;
    std::string app_icon;
    std::string summary;
    std::string body;
    // Pairs of action key and label.
    std::vector<std::string> actions;
    std::string desktop_entry;
    IconImage image;
};

// The page's side of a notification it made.
class PageNotification {
  public:
    virtual ~PageNotification() = default;
    // The desktop shows it: the page gets its "show" event.
    virtual void shown() = 0;
    virtual void click() = 0;
    virtual void close() = 0;
};

// The desktop's notification service.
class NotificationPresenter {
  public:
    using Answer = std::function<void(Result<std::uint32_t>)>;

    virtual ~NotificationPresenter() = default;
    // Answers exactly once, with the service's id for the notification or why it was not
    // shown; the answer may come before show() returns.
    virtual void show(const DesktopNotification& notification, Answer answer) = 0;
    virtual void close(std::uint32_t id) = 0;
};

// The window that notifications are about, and the tray beside it.
class NotifiedWindow {
  public:
    virtual ~NotifiedWindow() = default;
    // Shown, not minimised, and the active window.
    virtual bool is_active() const = 0;
    // Shows, restores and focuses the window.
    virtual void bring_back() = 0;
    // Marks the window urgent and the tray item as wanting attention, or takes the tray mark
    // off again (the window's own mark goes when it is activated).
    virtual void set_attention(bool on) = 0;
};

// Who the notifications come from.
struct Sender {
    std::string app_name;
    std::string desktop_entry;
    // The icon's name in the desktop's icon theme.
    std::string app_icon;
    // Shown for a notification that brings no icon of its own.
    IconImage program_icon;
};

// Text with <, > and & written as entities, for a service that reads it as markup.
std::string escape_markup(std::string_view text);

// The page's body as the service is to get it. The summary is plain text for every service; the
// body is read as markup by a service whose capabilities list "body-markup", and is escaped
// for it alone.
std::string body_for_service(std::string_view body, const std::vector<std::string>& capabilities);

// The desktop's form of a page's notification, its texts plain, before it is known what it
// replaces.
DesktopNotification desktop_notification(const Sender& sender,
                                         const PageNotificationContent& content);

// Decides what of the pages' notifications reaches the desktop and what comes back.
//
// Notifications go to the desktop one at a time, each once the service has answered for the one
// before, so a notification whose tag an earlier one holds knows the id it replaces. A later
// notification with the same origin and tag takes the earlier one's place on the desktop, and the
// page's earlier notification is let go.
class NotificationCenter {
  public:
    using Gate = std::function<bool(std::string_view origin)>;
    using Log = std::function<void(std::string_view line)>;

    NotificationCenter(Sender sender, Gate may_show, NotificationPresenter& presenter,
                       NotifiedWindow& window, Log log);
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // A page made a notification. Returns the key it is known by here, or nothing when its
    // origin may not show notifications (it is then dropped and nothing is shown).
    std::optional<std::uint64_t> add(PageNotificationContent content,
                                     std::unique_ptr<PageNotification> page);
    // The page closed its notification.
    void closed_by_page(std::uint64_t key);
    // The desktop reports an action on notification `id`, or that it closed.
    void action_invoked(std::uint32_t id, std::string_view action);
    void closed_on_desktop(std::uint32_t id);
    // Another program now owns the desktop's notification service, or none does: the ids the
    // earlier one gave mean nothing any more (the next one counts from 1 again, for other
    // programs too). They are forgotten, and the page's notifications shown there close.
    void service_changed();
    // The notified window became the active window.
    void window_activated();

    bool attention() const { return attention_; }

  private:
    struct Entry {
        std::unique_ptr<PageNotification> page;
        // Origin and tag; empty when the page gave no tag.
        std::string tag_key;
        DesktopNotification outgoing;
        std::optional<std::uint32_t> desktop_id;
    };
    struct InFlight {
        std::uint64_t key = 0;
        std::string tag_key;
        // Closed by the page before the service answered: it is closed on the desktop too.
        bool withdrawn = false;
    };

    void send_next();
    void answered(Result<std::uint32_t> answer);
    void forget_tag_id(std::uint32_t id);

    Sender sender_;
    Gate may_show_;
    NotificationPresenter& presenter_;
    NotifiedWindow& window_;
    Log log_;

    std::uint64_t last_key_ = 0;
    std::map<std::uint64_t, Entry> entries_;
    std::deque<std::uint64_t> queue_;
    std::optional<InFlight> in_flight_;
    // Tag key -> the page notification that holds the tag now.
    std::map<std::string, std::uint64_t> tag_holders_;
    // Tag key -> the id of the desktop notification shown for the tag.
    std::map<std::string, std::uint32_t> tag_ids_;
    // Desktop id -> the page notification it shows.
    std::map<std::uint32_t, std::uint64_t> by_desktop_id_;
    bool attention_ = false;
    bool failure_reported_ = false;
    // Answers that come after the center is gone are dropped.
    std::shared_ptr<NotificationCenter*> alive_;
};

}  // namespace shell::notifications
