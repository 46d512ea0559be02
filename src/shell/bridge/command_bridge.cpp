#include "shell/bridge/command_bridge.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QPointer>
#include <QWebChannel>
#include <QWebEngineScript>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "shell/assets/asset_scheme.h"
#include "shell/bridge/call_router.h"
#include "shell/window/gui_thread.h"
#include "shell/window/web_page.h"
#include "shell/window/webview_window.h"

namespace shell::bridge {

namespace {

// Answers one page call from any thread. Only the first answer counts, and none reaches a bridge
// that has gone. An answer given on the GUI thread while invoke() is still running is kept for
// invoke()'s own reply, so the page gets it without a queued hop and a second message; any other
// answer is handed to the GUI thread and sent by the answered() signal.
class BridgeResponder : public Responder {
  public:
    struct Answer {
        bool ok = false;
        QString value;
    };

    BridgeResponder(CommandBridge* bridge, QString call_id, CommandBridge::Caller caller)
        : bridge_(bridge),
          call_id_(std::move(call_id)),
          caller_(std::move(caller)),
          invoking_thread_(std::this_thread::get_id()) {}

    void resolve(std::string json) override { settle(true, std::move(json)); }
    void reject(std::string text) override { settle(false, std::move(text)); }

    // Called once, as invoke() returns: the answer given on its thread so far, if any. Later
    // answers take the signal.
    std::optional<Answer> stop_capturing() {
        std::lock_guard lock(mutex_);
        capturing_ = false;
        return std::move(captured_);
    }

  private:
    void settle(bool ok, std::string value) {
        if (answered_.exchange(true)) {
            return;
        }
        {
            std::lock_guard lock(mutex_);
            if (capturing_ && std::this_thread::get_id() == invoking_thread_) {
                captured_ = Answer{ok, QString::fromStdString(value)};
                return;
            }
        }
        // Dropped when the application is ending: there is no page left to answer.
        (void)gui_thread::post([bridge = bridge_, id = call_id_, caller = caller_, ok,
                                text = QString::fromStdString(value)] {
            if (bridge) {
                bridge->answer(id, caller, ok, text);
            }
        });
    }

    QPointer<CommandBridge> bridge_;
    QString call_id_;
    CommandBridge::Caller caller_;
    std::atomic<bool> answered_{false};
    std::mutex mutex_;
    bool capturing_ = true;
    const std::thread::id invoking_thread_;
    std::optional<Answer> captured_;
};

}  // namespace

CommandBridge::CommandBridge(const CallDispatch& dispatch, WebViewWindow& window)
    : QObject(&window), dispatch_(dispatch), window_(window), label_(window.label()) {}

permissions::CallOrigin CommandBridge::current_origin() const {
    return permissions::classify_document(window_.page()->document().address(),
                                          assets::kAssetScheme);
}

CommandBridge::Caller CommandBridge::current_caller() const {
    const DocumentTracker& document = window_.page()->document();
    return Caller{document.ticket(), document_origin(document.address())};
}

bool CommandBridge::still_there(const Caller& caller) const {
    const DocumentTracker& document = window_.page()->document();
    // Never across origins, even where the engine could not yet tell which document asked.
    return document.still_current(caller.document) &&
           document_origin(document.address()) == caller.origin;
}

QJsonArray CommandBridge::invoke(const QString& call_id, const QString& command,
                                 const QString& payload_json) {
    const permissions::CallOrigin origin = current_origin();
    const Caller caller = current_caller();
    auto responder = std::make_shared<BridgeResponder>(this, call_id, caller);

    // One web view per window: the web view carries the window's label.
    const permissions::CallSite site{label_, label_, origin};
    const Invocation call{command.toStdString(), payload_json.toStdString(), label_, responder};
    route_call(dispatch_.table, dispatch_.commands, dispatch_.handler, dispatch_.app, call, site);

    // A command that ran a nested event loop may have outlived the document that called.
    if (auto answer = responder->stop_capturing(); answer && still_there(caller)) {
        return QJsonArray{answer->ok, answer->value};
    }
    return {};
}

void CommandBridge::answer(const QString& call_id, const Caller& caller, bool ok,
                           const QString& value) {
    if (!still_there(caller)) {
        return;
    }
    emit answered(call_id, ok, value);
}

int CommandBridge::add_listener(const std::string& event) {
    const int id = next_listener_++;
    listeners_[event][id] = current_caller();
    return id;
}

void CommandBridge::remove_listener(const std::string& event, int id) {
    if (auto found = listeners_.find(event); found != listeners_.end()) {
        found->second.erase(id);
        if (found->second.empty()) {
            listeners_.erase(found);
        }
    }
}

void CommandBridge::deliver_event(const std::string& event, const std::string& payload_json) {
    auto found = listeners_.find(event);
    if (found == listeners_.end()) {
        return;
    }
    for (const auto& [id, caller] : found->second) {
        if (still_there(caller)) {
            emit event_fired(QString::fromStdString(event), QString::fromStdString(payload_json));
            return;
        }
    }
}

CommandBridge& install_command_bridge(const CallDispatch& dispatch, WebViewWindow& window) {
    auto* channel = new QWebChannel(&window);
    auto* bridge = new CommandBridge(dispatch, window);
    channel->registerObject(QString::fromLatin1(CommandBridge::kChannelName), bridge);
    window.page()->setWebChannel(channel, QWebEngineScript::MainWorld);
    return *bridge;
}

}  // namespace shell::bridge
