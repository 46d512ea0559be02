#pragma once

#include <string>

namespace shell {

class WebPage;

namespace notifications {

// Answers the page's notification requests: granted for the service's own documents under the
// service's top-level document (`may_notify`), refused for every other.
//
// Also settles the engine's notification answer for each document the page goes to before that
// document's scripts run, so that the service's pages read Notification.permission as
// "granted" and may notify without asking, and every other origin reads "denied". The answer
// is given when a navigation starts, for its target, and again when a document commits, for the
// committed document (a redirect may end elsewhere).
void attach_notification_permission(WebPage& page, std::string service_base_url);

}  // namespace notifications
}  // namespace shell
