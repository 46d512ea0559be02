#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <cstdint>

#include "shell/screencast/portal_session.h"

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace shell::screencast {

// What the desktop started sharing.
struct PortalStream {
    QDBusUnixFileDescriptor remote;  // the PipeWire connection OpenPipeWireRemote handed out
    std::uint32_t node = 0;
    QSize size;  // as the portal reports it; the stream's own format rules
    // "monitor" or "window", as far as the portal says (some report it wrongly).
    QString surface = QStringLiteral("monitor");
};

// One share through the desktop's ScreenCast portal on the session bus: the handshake
// (CreateSession, SelectSources, Start, OpenPipeWireRemote), each answered through a Request
// object's Response signal that is subscribed to before the call, and the session's end.
class PortalClient : public QObject {
    Q_OBJECT
  public:
    // `restore_token` from an earlier share of this run may spare the desktop's picker.
    PortalClient(QDBusConnection bus, QString parent_window, QString restore_token,
                 QObject* parent);
    ~PortalClient() override;

    // Looks for the portal; `portal_found` follows where there is one.
    void start();
    // The user shares: the handshake goes on.
    void proceed();
    // Ends the share; closes the portal's session at once where there is one.
    void stop();

  signals:
    void portal_found();
    void streaming(const shell::screencast::PortalStream& stream);
    // Once, with why in words for the log.
    void ended(shell::screencast::PortalEnd end, const QString& why);
    // The portal's token for sharing the same source again in this run.
    void restore_token_given(const QString& token);

  private slots:
    void on_response(uint response, const QVariantMap& results);
    void on_session_closed();
    void on_portal_left();

  private:
    void handle(PortalEvent event, const QString& why = {});
    void next_call();
    // Calls `method` with a fresh handle token, having subscribed to its Response.
    void request(const QString& method, QVariantList arguments, QVariantMap options);
    void call_failed(const QString& method, const QString& error);
    void close_session();

    QDBusConnection bus_;
    QString parent_window_;
    QString restore_token_;
    PortalStep step_ = PortalStep::Idle;
    QString request_path_;
    QString session_path_;
    std::uint32_t available_types_ = 0;
    std::uint32_t available_cursors_ = 0;
    PortalStream stream_;
};

}  // namespace shell::screencast

Q_DECLARE_METATYPE(shell::screencast::PortalStream)
