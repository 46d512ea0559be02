#include "shell/bridge/command_bridge.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWebChannel>
#include <QWebEngineScript>

#include <atomic>
#include <memory>
#include <vector>

#include "shell/app_runtime.h"
#include "shell/assets/asset_scheme.h"
#include "shell/bridge/call_router.h"
#include "shell/web_page.h"
#include "shell/webview_window.h"

namespace shell::bridge {

namespace {

std::vector<CommandBridge*>& registry() {
    static std::vector<CommandBridge*> bridges;
    return bridges;
}

// Answers one page call from any thread; the answer is handed to the GUI thread. Only the first
// answer counts, and none reaches a bridge that has gone.
class BridgeResponder : public Responder {
  public:
    BridgeResponder(CommandBridge* bridge, QString call_id, permissions::CallOrigin origin)
        : bridge_(bridge), call_id_(std::move(call_id)), origin_(std::move(origin)) {}

    void resolve(std::string json) override { settle(true, std::move(json)); }
    void reject(std::string text) override { settle(false, std::move(text)); }

  private:
    void settle(bool ok, std::string value) {
        if (answered_.exchange(true)) {
            return;
        }
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr) {
            return;
        }
        QMetaObject::invokeMethod(
            app,
            [bridge = bridge_, id = call_id_, origin = origin_, ok,
             text = QString::fromStdString(value)] {
                if (bridge) {
                    bridge->answer(id, origin, ok, text);
                }
            },
            Qt::QueuedConnection);
    }

    QPointer<CommandBridge> bridge_;
    QString call_id_;
    permissions::CallOrigin origin_;
    std::atomic<bool> answered_{false};
};

}  // namespace

CommandBridge::CommandBridge(AppRuntime& runtime, WebViewWindow& window)
    : QObject(&window), runtime_(runtime), window_(window), label_(window.label()) {
    registry().push_back(this);
}

CommandBridge::~CommandBridge() {
    std::erase(registry(), this);
}

CommandBridge* CommandBridge::for_window(const std::string& label) {
    for (CommandBridge* bridge : registry()) {
        if (bridge->label_ == label) {
            return bridge;
        }
    }
    return nullptr;
}

std::vector<CommandBridge*> CommandBridge::all() {
    return registry();
}

permissions::CallOrigin CommandBridge::current_origin() const {
    const QByteArray address = window_.page()->url().toString(QUrl::FullyEncoded).toUtf8();
    return permissions::classify_document(std::string_view(address.constData(), address.size()),
                                          assets::kAssetScheme);
}

void CommandBridge::invoke(const QString& call_id, const QString& command,
                           const QString& payload_json) {
    permissions::CallOrigin origin = current_origin();
    auto responder = std::make_shared<BridgeResponder>(this, call_id, origin);

    // One web view per window: the web view carries the window's label.
    const permissions::CallSite site{label_, label_, origin};
    const Invocation call{command.toStdString(), payload_json.toStdString(), label_, responder};
    route_call(runtime_.config().permissions, runtime_.facility_commands(),
               runtime_.command_handler(), runtime_, call, site);
}

void CommandBridge::answer(const QString& call_id, const permissions::CallOrigin& origin, bool ok,
                           const QString& value) {
    // Answers never cross to a document of another origin.
    if (current_origin() != origin) {
        return;
    }
    emit answered(call_id, ok, value);
}

int CommandBridge::add_listener(const std::string& event) {
    const int id = next_listener_++;
    listeners_[event][id] = current_origin();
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
    const permissions::CallOrigin now = current_origin();
    for (const auto& [id, origin] : found->second) {
        if (origin == now) {
            emit event_fired(QString::fromStdString(event), QString::fromStdString(payload_json));
            return;
        }
    }
}

void install_command_bridge(AppRuntime& runtime, WebViewWindow& window) {
    auto* channel = new QWebChannel(&window);
    auto* bridge = new CommandBridge(runtime, window);
    channel->registerObject(QString::fromLatin1(CommandBridge::kChannelName), bridge);
    window.page()->setWebChannel(channel, QWebEngineScript::MainWorld);
}

}  // namespace shell::bridge
