#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "shell/document/document_tracker.h"
#include "shell/screencast/portal_session.h"
#include "shell/screencast/share_scheme.h"
#include "shell/screencast/stream_shape.h"

class QDialog;
class QWebEngineUrlRequestJob;

namespace shell {
class WebViewWindow;
}

namespace shell::screencast {

class PortalClient;
class StreamReader;
struct I420Frame;
struct PortalStream;

using SharingIndicator = std::function<void(const QString& note)>;

// Screen sharing for one window where the engine cannot capture: the page's getDisplayMedia()
// comes here through the program's scheme, the shell asks the user, the desktop's portal
// starts a share, and its frames go to the page that asked, newest only, until the page stops
// the track, the desktop ends the share or the document goes.
class ScreenCastShare : public QObject, public ShareEndpoint {
    Q_OBJECT
  public:
    ScreenCastShare(WebViewWindow& window, std::string service_base_url, QString product_name,
                    SharingIndicator indicator);
    ~ScreenCastShare() override;

    // The host of this page's share on the program's scheme.
    QString page_key() const;
    void serve(QWebEngineUrlRequestJob* job) override;

  private:
    struct Share {
        QString id;
        std::uint64_t generation = 0;
        QUrl origin;
        StreamAsk ask;
        QPointer<QWebEngineUrlRequestJob> start_job;
        QPointer<QDialog> question;
        PortalClient* portal = nullptr;
        std::unique_ptr<StreamReader> reader;
        QString surface;
        bool answered = false;
        // The newest frame and its number; the page asks for the one after what it has.
        std::shared_ptr<const I420Frame> frame;
        std::uint32_t frame_number = 0;
        // The bands changed since the frame the page has.
        std::vector<bool> unsent_bands;
        QPointer<QWebEngineUrlRequestJob> frame_job;
        std::uint32_t frame_job_after = 0;
        bool shown = false;
    };

    void start(QWebEngineUrlRequestJob* job, const QUrl& origin);
    void ask_user();
    void asked(bool share);
    void streaming(const PortalStream& stream);
    void frame_arrived(std::shared_ptr<const I420Frame> frame);
    void hand_frame();
    void resend();
    void end(PortalEnd how, const QString& why);
    void document_changed();

    WebViewWindow& window_;
    std::string service_base_url_;
    QString service_origin_;
    QString product_name_;
    SharingIndicator indicator_;
    QString key_;
    QPointer<ShareSchemeHandler> handler_;
    std::optional<Share> share_;
    QTimer resend_timer_;
    // The desktop's token for the source shared last, for this run only.
    QString restore_token_;
};

}  // namespace shell::screencast
