#include "shell/notifications/notification_center.h"

#include <algorithm>
#include <utility>

namespace shell::notifications {

std::string escape_markup(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string body_for_service(std::string_view body, const std::vector<std::string>& capabilities) {
    const bool markup = std::ranges::find(capabilities, "body-markup") != capabilities.end();
    return markup ? escape_markup(body) : std::string(body);
}

DesktopNotification desktop_notification(const Sender& sender,
                                         const PageNotificationContent& content) {
    DesktopNotification notification;
    notification.app_name = sender.app_name;
    notification.app_icon = sender.app_icon;
    notification.summary = content.title;
    notification.body = content.body;
    // The default action is a click on the notification itself; its label is rarely shown.
    notification.actions = {"default", "Open"};
    notification.desktop_entry = sender.desktop_entry;
    notification.image = content.icon.empty() ? sender.program_icon : content.icon;
    return notification;
}

NotificationCenter::NotificationCenter(Sender sender, Gate may_show,
                                       NotificationPresenter& presenter, NotifiedWindow& window,
                                       Log log)
    : sender_(std::move(sender)),
      may_show_(std::move(may_show)),
      presenter_(presenter),
      window_(window),
      log_(std::move(log)),
      alive_(std::make_shared<NotificationCenter*>(this)) {}

NotificationCenter::~NotificationCenter() = default;

std::optional<std::uint64_t> NotificationCenter::add(PageNotificationContent content,
                                                     std::unique_ptr<PageNotification> page) {
    if (!may_show_(content.origin)) {
        return std::nullopt;
    }
    const std::uint64_t key = ++last_key_;
    Entry entry{std::move(page), {}, desktop_notification(sender_, content), std::nullopt};
    if (!content.tag.empty()) {
        entry.tag_key = content.origin + '\n' + content.tag;
        if (auto holder = tag_holders_.find(entry.tag_key); holder != tag_holders_.end()) {
            // Replaced: the earlier page notification is let go (no click or close is sent
            // from here), and this one takes its place on the desktop.
            const std::uint64_t earlier = holder->second;
            if (auto found = entries_.find(earlier); found != entries_.end()) {
                if (found->second.desktop_id) {
                    by_desktop_id_.erase(*found->second.desktop_id);
                }
                entries_.erase(found);
            }
            std::erase(queue_, earlier);
        }
        tag_holders_[entry.tag_key] = key;
    }
    entries_.emplace(key, std::move(entry));
    queue_.push_back(key);

    if (!window_.is_active()) {
        attention_ = true;
        window_.set_attention(true);
    }
    send_next();
    return key;
}

void NotificationCenter::send_next() {
    while (!in_flight_ && !queue_.empty()) {
        const std::uint64_t key = queue_.front();
        queue_.pop_front();
        auto found = entries_.find(key);
        if (found == entries_.end()) {
            continue;
        }
        Entry& entry = found->second;
        DesktopNotification outgoing = std::move(entry.outgoing);
        if (!entry.tag_key.empty()) {
            if (auto shown = tag_ids_.find(entry.tag_key); shown != tag_ids_.end()) {
                outgoing.replaces_id = shown->second;
            }
        }
        in_flight_ = InFlight{key, entry.tag_key, false};
        std::weak_ptr<NotificationCenter*> alive = alive_;
        presenter_.show(outgoing, [alive](Result<std::uint32_t> answer) {
            if (auto center = alive.lock()) {
                (*center)->answered(std::move(answer));
            }
        });
    }
}

void NotificationCenter::answered(Result<std::uint32_t> answer) {
    if (!in_flight_) {
        return;
    }
    const InFlight done = *in_flight_;
    in_flight_.reset();
    auto found = entries_.find(done.key);
    if (!answer) {
        if (!failure_reported_) {
            failure_reported_ = true;
            log_(
                "notifications: the desktop's notification service did not take a "
                "notification (" +
                answer.error() + "); later failures are not reported");
        }
        // Nothing is shown, and the page's notification is let go.
        if (found != entries_.end()) {
            if (auto holder = tag_holders_.find(done.tag_key);
                holder != tag_holders_.end() && holder->second == done.key) {
                tag_holders_.erase(holder);
            }
            entries_.erase(found);
        }
    } else {
        const std::uint32_t id = *answer;
        if (!done.tag_key.empty()) {
            tag_ids_[done.tag_key] = id;
        }
        if (done.withdrawn) {
            forget_tag_id(id);
            presenter_.close(id);
        } else if (found != entries_.end()) {
            found->second.desktop_id = id;
            by_desktop_id_[id] = done.key;
            found->second.page->shown();
        }
        // Otherwise a later notification with its tag replaced it, and takes its place.
    }
    send_next();
}

void NotificationCenter::closed_by_page(std::uint64_t key) {
    auto found = entries_.find(key);
    if (found == entries_.end()) {
        return;
    }
    const std::string tag_key = found->second.tag_key;
    std::optional<std::uint32_t> shown = found->second.desktop_id;
    if (!tag_key.empty()) {
        tag_holders_.erase(tag_key);
        // Not sent yet: what the desktop shows for its tag was to be replaced by it.
        if (auto tag_id = tag_ids_.find(tag_key); !shown && tag_id != tag_ids_.end()) {
            shown = tag_id->second;
        }
    }
    if (in_flight_ &&
        (in_flight_->key == key || (!tag_key.empty() && in_flight_->tag_key == tag_key))) {
        in_flight_->withdrawn = true;
    }
    std::erase(queue_, key);
    entries_.erase(found);
    if (shown) {
        by_desktop_id_.erase(*shown);
        forget_tag_id(*shown);
        presenter_.close(*shown);
    }
}

void NotificationCenter::action_invoked(std::uint32_t id, std::string_view action) {
    if (action != "default") {
        return;
    }
    auto known = by_desktop_id_.find(id);
    if (known == by_desktop_id_.end()) {
        return;
    }
    const std::uint64_t key = known->second;
    window_.bring_back();
    // Bringing the window back may have run page code; look the notification up again.
    if (auto found = entries_.find(key); found != entries_.end()) {
        found->second.page->click();
    }
}

void NotificationCenter::closed_on_desktop(std::uint32_t id) {
    forget_tag_id(id);
    auto known = by_desktop_id_.find(id);
    if (known == by_desktop_id_.end()) {
        return;
    }
    const std::uint64_t key = known->second;
    by_desktop_id_.erase(known);
    auto found = entries_.find(key);
    if (found == entries_.end()) {
        return;
    }
    std::unique_ptr<PageNotification> page = std::move(found->second.page);
    if (const std::string& tag_key = found->second.tag_key; !tag_key.empty()) {
        tag_holders_.erase(tag_key);
    }
    entries_.erase(found);
    // Forgotten first: the page's close may report back as closed by the page.
    page->close();
}

void NotificationCenter::service_changed() {
    tag_ids_.clear();
    by_desktop_id_.clear();
    // What is queued, or sent and not answered yet, goes on to the service there is now.
    std::vector<std::unique_ptr<PageNotification>> closing;
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        if (!entry->second.desktop_id) {
            ++entry;
            continue;
        }
        if (auto holder = tag_holders_.find(entry->second.tag_key);
            holder != tag_holders_.end() && holder->second == entry->first) {
            tag_holders_.erase(holder);
        }
        closing.push_back(std::move(entry->second.page));
        entry = entries_.erase(entry);
    }
    // Forgotten first: a page's close may report back as closed by the page.
    for (const auto& page : closing) {
        page->close();
    }
}

void NotificationCenter::window_activated() {
    if (!attention_) {
        return;
    }
    attention_ = false;
    window_.set_attention(false);
}

void NotificationCenter::forget_tag_id(std::uint32_t id) {
    std::erase_if(tag_ids_, [id](const auto& item) { return item.second == id; });
}

}  // namespace shell::notifications
