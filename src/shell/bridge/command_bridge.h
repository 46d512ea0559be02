#pragma once

#include <QJsonArray>
#include <QObject>
#include <QString>

#include <map>
#include <string>

#include "shell/api/command.h"
#include "shell/api/permissions.h"
#include "shell/bridge/call_router.h"
#include "shell/document/document_tracker.h"
#include "shell/permissions/call_origin.h"

namespace shell {

class AppHandle;
class WebViewWindow;

namespace bridge {

// Where a call goes once it arrived: the permission table it is checked against, then the
// facilities' commands, then the application's command handler.
struct CallDispatch {
    const PermissionTable& table;
    const FacilityCommands& commands;
    const CommandHandler& handler;
    AppHandle& app;
};

// The object a window's pages reach over its web channel. Its one entry point checks every call
// against the permission table, with the origin taken from the document committed in the main
// frame at the call (never from the message), and dispatches the calls that pass. GUI thread
// only.
class CommandBridge : public QObject {
    Q_OBJECT
  public:
    // The name the page side looks the object up by.
    static constexpr char kChannelName[] = "solvarindeNative";

    CommandBridge(const CallDispatch& dispatch, WebViewWindow& window);

    const std::string& window_label() const { return label_; }

    // The origin of the document committed in the window now.
    permissions::CallOrigin current_origin() const;

    // Who a call or a listener belongs to: the document that made it, and its origin.
    struct Caller {
        DocumentTracker::Ticket document;
        std::string origin;
    };
    Caller current_caller() const;

    // Event listeners of the current document; an event reaches the page only while the
    // document that listened is still there. Its address may change meanwhile (a single-page
    // app moving through its history); a new document ends its listeners.
    int add_listener(const std::string& event);
    void remove_listener(const std::string& event, int id);
    void deliver_event(const std::string& event, const std::string& payload_json);

    // Settles a call, unless the document that made it has meanwhile been replaced.
    void answer(const QString& call_id, const Caller& caller, bool ok, const QString& value);

  public slots:
    // Checks and dispatches one call. A command that answers before this returns is answered in
    // the call's reply, as [ok, value]; any other answers later through answered(), and the
    // reply is empty.
    QJsonArray invoke(const QString& call_id, const QString& command, const QString& payload_json);

  signals:
    void answered(const QString& call_id, bool ok, const QString& value);
    void event_fired(const QString& event, const QString& payload_json);

  private:
    bool still_there(const Caller& caller) const;

    CallDispatch dispatch_;
    WebViewWindow& window_;
    std::string label_;
    int next_listener_ = 1;
    std::map<std::string, std::map<int, Caller>> listeners_;
};

// Publishes a bridge on the window's page over a web channel in the main world; the window owns
// it.
CommandBridge& install_command_bridge(const CallDispatch& dispatch, WebViewWindow& window);

}  // namespace bridge
}  // namespace shell
