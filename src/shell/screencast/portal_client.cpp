#include "shell/screencast/portal_client.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QRandomGenerator>

#include <utility>

namespace shell::screencast {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");

QString fresh_token() {
    // Unique among this connection's requests; unguessable is not needed.
    return QStringLiteral("solvarinde%1").arg(QRandomGenerator::global()->generate());
}

// One (node, properties) of Start's "streams" (a(ua{sv})), the first one.
bool first_stream(const QVariant& streams, PortalStream& stream) {
    if (!streams.canConvert<QDBusArgument>()) {
        return false;
    }
    const QDBusArgument argument = streams.value<QDBusArgument>();
    argument.beginArray();
    if (argument.atEnd()) {
        return false;
    }
    argument.beginStructure();
    uint node = 0;
    QVariantMap properties;
    argument >> node >> properties;
    argument.endStructure();
    stream.node = node;
    const QVariant size = properties.value(QStringLiteral("size"));
    if (size.canConvert<QDBusArgument>()) {
        const QDBusArgument pair = size.value<QDBusArgument>();
        int width = 0;
        int height = 0;
        pair.beginStructure();
        pair >> width >> height;
        pair.endStructure();
        stream.size = QSize(width, height);
    }
    const uint type = properties.value(QStringLiteral("source_type")).toUInt();
    stream.surface = type == 2 ? QStringLiteral("window") : QStringLiteral("monitor");
    return true;
}

}  // namespace

PortalClient::PortalClient(QDBusConnection bus, QString parent_window, QString restore_token,
                           QObject* parent)
    : QObject(parent),
      bus_(std::move(bus)),
      parent_window_(std::move(parent_window)),
      restore_token_(std::move(restore_token)) {
    qRegisterMetaType<PortalStream>();
    qRegisterMetaType<PortalEnd>();
    auto* watcher =
        new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this,
            &PortalClient::on_portal_left);
}

PortalClient::~PortalClient() {
    stop();
}

void PortalClient::start() {
    if (!bus_.isConnected()) {
        handle(PortalEvent::Begin);
        handle(PortalEvent::Failed, QStringLiteral("no session bus"));
        return;
    }
    handle(PortalEvent::Begin);
}

void PortalClient::proceed() {
    if (step_ == PortalStep::Asking) {
        handle(PortalEvent::Succeeded);
    }
}

void PortalClient::stop() {
    handle(PortalEvent::StopAsked, QStringLiteral("stopped"));
}

void PortalClient::handle(PortalEvent event, const QString& why) {
    const PortalTransition next = portal_transition(step_, event);
    const bool moved = next.step != step_;
    step_ = next.step;
    if (next.close_session) {
        close_session();
    }
    if (next.end != PortalEnd::None) {
        if (!request_path_.isEmpty()) {
            bus_.disconnect(kService, request_path_, kRequest, QStringLiteral("Response"), this,
                            SLOT(on_response(uint, QVariantMap)));
        }
        if (!session_path_.isEmpty()) {
            bus_.disconnect(kService, session_path_, kSession, QStringLiteral("Closed"), this,
                            SLOT(on_session_closed()));
        }
        emit ended(next.end, why);
        return;
    }
    if (moved) {
        next_call();
    }
}

void PortalClient::next_call() {
    switch (step_) {
        case PortalStep::Probing: {
            // What the portal offers; no portal, or one without ScreenCast, answers an error.
            QDBusMessage get = QDBusMessage::createMethodCall(
                kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("GetAll"));
            get << kScreenCast;
            auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get), this);
            connect(watcher, &QDBusPendingCallWatcher::finished, this,
                    [this](QDBusPendingCallWatcher* call) {
                        call->deleteLater();
                        QDBusPendingReply<QVariantMap> reply = *call;
                        if (step_ != PortalStep::Probing) {
                            return;
                        }
                        if (reply.isError()) {
                            call_failed(QStringLiteral("the ScreenCast portal"),
                                        reply.error().name() + ": " + reply.error().message());
                            return;
                        }
                        const QVariantMap properties = reply.value();
                        if (!properties.contains(QStringLiteral("AvailableSourceTypes"))) {
                            call_failed(QStringLiteral("the ScreenCast portal"),
                                        QStringLiteral("no ScreenCast interface"));
                            return;
                        }
                        available_types_ =
                            properties.value(QStringLiteral("AvailableSourceTypes")).toUInt();
                        available_cursors_ =
                            properties.value(QStringLiteral("AvailableCursorModes")).toUInt();
                        handle(PortalEvent::Succeeded);
                    });
            return;
        }
        case PortalStep::Asking:
            emit portal_found();
            return;
        case PortalStep::CreatingSession:
            request(QStringLiteral("CreateSession"), {},
                    {{QStringLiteral("session_handle_token"), fresh_token()}});
            return;
        case PortalStep::SelectingSources: {
            QVariantMap options{
                {QStringLiteral("types"), source_types_to_ask(available_types_)},
                {QStringLiteral("multiple"), false},
                {QStringLiteral("cursor_mode"), cursor_mode_to_ask(available_cursors_)},
                // Kept for this run only: nothing of the share outlives the program.
                {QStringLiteral("persist_mode"), 1u}};
            if (!restore_token_.isEmpty()) {
                options.insert(QStringLiteral("restore_token"), restore_token_);
            }
            request(QStringLiteral("SelectSources"),
                    {QVariant::fromValue(QDBusObjectPath(session_path_))}, options);
            return;
        }
        case PortalStep::Starting:
            request(QStringLiteral("Start"),
                    {QVariant::fromValue(QDBusObjectPath(session_path_)), parent_window_}, {});
            return;
        case PortalStep::OpeningRemote: {
            QDBusMessage open = QDBusMessage::createMethodCall(
                kService, kPath, kScreenCast, QStringLiteral("OpenPipeWireRemote"));
            open << QVariant::fromValue(QDBusObjectPath(session_path_)) << QVariantMap();
            auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(open), this);
            connect(watcher, &QDBusPendingCallWatcher::finished, this,
                    [this](QDBusPendingCallWatcher* call) {
                        call->deleteLater();
                        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
                        if (step_ != PortalStep::OpeningRemote) {
                            return;
                        }
                        if (reply.isError() || !reply.value().isValid()) {
                            call_failed(QStringLiteral("OpenPipeWireRemote"),
                                        reply.error().message());
                            return;
                        }
                        stream_.remote = reply.value();
                        handle(PortalEvent::Succeeded);
                        if (step_ == PortalStep::Streaming) {
                            emit streaming(stream_);
                        }
                    });
            return;
        }
        case PortalStep::Idle:
        case PortalStep::Streaming:
        case PortalStep::Ended:
            return;
    }
}

void PortalClient::request(const QString& method, QVariantList arguments, QVariantMap options) {
    const QString token = fresh_token();
    options.insert(QStringLiteral("handle_token"), token);
    // Subscribed before the call: the Response may come before the call's reply.
    request_path_ = QString::fromStdString(
        shell::screencast::request_path(bus_.baseService().toStdString(), token.toStdString()));
    bus_.connect(kService, request_path_, kRequest, QStringLiteral("Response"), this,
                 SLOT(on_response(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kScreenCast, method);
    arguments.append(options);
    call.setArguments(arguments);
    const PortalStep step = step_;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, method, step](QDBusPendingCallWatcher* reply_call) {
                reply_call->deleteLater();
                QDBusPendingReply<QDBusObjectPath> reply = *reply_call;
                if (step_ != step) {
                    return;
                }
                if (reply.isError()) {
                    call_failed(method, reply.error().name() + ": " + reply.error().message());
                    return;
                }
                // Portals older than the handle-token rule pick their own path.
                const QString path = reply.value().path();
                if (path != request_path_) {
                    bus_.disconnect(kService, request_path_, kRequest, QStringLiteral("Response"),
                                    this, SLOT(on_response(uint, QVariantMap)));
                    request_path_ = path;
                    bus_.connect(kService, request_path_, kRequest, QStringLiteral("Response"),
                                 this, SLOT(on_response(uint, QVariantMap)));
                }
            });
}

void PortalClient::call_failed(const QString& method, const QString& error) {
    handle(PortalEvent::Failed, method + QStringLiteral(" failed: ") + error);
}

void PortalClient::on_response(uint response, const QVariantMap& results) {
    bus_.disconnect(kService, request_path_, kRequest, QStringLiteral("Response"), this,
                    SLOT(on_response(uint, QVariantMap)));
    const PortalEvent event = event_of_response(response);
    if (event == PortalEvent::Cancelled) {
        handle(event, QStringLiteral("cancelled in the desktop's picker"));
        return;
    }
    if (event != PortalEvent::Succeeded) {
        handle(event, QStringLiteral("the portal ended the request (response %1)").arg(response));
        return;
    }
    if (step_ == PortalStep::CreatingSession) {
        session_path_ = results.value(QStringLiteral("session_handle")).toString();
        if (session_path_.isEmpty()) {
            handle(PortalEvent::Failed, QStringLiteral("CreateSession gave no session"));
            return;
        }
        bus_.connect(kService, session_path_, kSession, QStringLiteral("Closed"), this,
                     SLOT(on_session_closed()));
    } else if (step_ == PortalStep::Starting) {
        if (!first_stream(results.value(QStringLiteral("streams")), stream_)) {
            handle(PortalEvent::Failed, QStringLiteral("Start gave no stream"));
            return;
        }
        const QString token = results.value(QStringLiteral("restore_token")).toString();
        if (!token.isEmpty()) {
            emit restore_token_given(token);
        }
    }
    handle(PortalEvent::Succeeded);
}

void PortalClient::on_session_closed() {
    handle(PortalEvent::SessionClosed, QStringLiteral("the desktop closed the session"));
}

void PortalClient::on_portal_left() {
    handle(PortalEvent::SessionClosed, QStringLiteral("the portal left the session bus"));
}

void PortalClient::close_session() {
    if (session_path_.isEmpty()) {
        return;
    }
    bus_.send(
        QDBusMessage::createMethodCall(kService, session_path_, kSession, QStringLiteral("Close")));
}

}  // namespace shell::screencast
