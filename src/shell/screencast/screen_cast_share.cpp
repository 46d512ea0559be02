#include "shell/screencast/screen_cast_share.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDialog>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QScreen>
#include <QTime>
#include <QUrlQuery>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "shell/capture/consent_dialog.h"
#include "shell/capture/consent_text.h"
#include "shell/capture/screen_capture_policy.h"
#include "shell/screencast/frame_damage.h"
#include "shell/screencast/i420_frame.h"
#include "shell/screencast/portal_client.h"
#include "shell/screencast/stream_reader.h"
#include "shell/window/web_page.h"
#include "shell/window/webview_window.h"

namespace shell::screencast {

namespace {

// Shown once per run, whichever window asked.
bool portal_notice_given = false;

QString random_hex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(raw.data()),
                                         reinterpret_cast<quint32*>(raw.data() + bytes));
    return QString::fromLatin1(raw.toHex());
}

std::string origin_text(const QUrl& origin) {
    return document_origin(origin.toString(QUrl::FullyEncoded).toStdString());
}

void report(const QUrl& origin, const QString& what) {
    std::fprintf(stderr, "[capture] %s %s\n", origin_text(origin).c_str(),
                 what.toUtf8().constData());
}

void reply(QWebEngineUrlRequestJob* job, const QByteArray& type, QByteArray body) {
    auto* buffer = new QBuffer(job);
    buffer->setData(std::move(body));
    buffer->open(QIODevice::ReadOnly);
    job->reply(type, buffer);
}

void show_portal_notice(QWidget& window, const QString& product_name, const QString& why) {
    auto* notice = new QMessageBox(QMessageBox::Information, product_name,
                                   QStringLiteral("Screen sharing needs the desktop's portal."),
                                   QMessageBox::Ok, &window);
    notice->setInformativeText(
        QStringLiteral("The meeting's request to share your screen was refused: %1. On Wayland "
                       "the screen is shared through the desktop's screen-sharing portal "
                       "(xdg-desktop-portal with the backend of your desktop).")
            .arg(why));
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setWindowModality(Qt::WindowModal);
    notice->open();
}

std::vector<capture::ScreenSummary> screen_summaries() {
    std::vector<capture::ScreenSummary> summaries;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QSize pixels = screen->size() * screen->devicePixelRatio();
        summaries.push_back({screen->name().toStdString(), pixels.width(), pixels.height()});
    }
    return summaries;
}

int query_int(const QUrlQuery& query, const char* name) {
    return query.queryItemValue(QString::fromLatin1(name)).toInt();
}

}  // namespace

ScreenCastShare::ScreenCastShare(WebViewWindow& window, std::string service_base_url,
                                 QString product_name, SharingIndicator indicator)
    : QObject(&window),
      window_(window),
      service_base_url_(std::move(service_base_url)),
      service_origin_(QString::fromStdString(document_origin(service_base_url_))),
      product_name_(std::move(product_name)),
      indicator_(std::move(indicator)),
      key_(random_hex(16)) {
    WebPage* page = window_.page();
    handler_ = &ShareSchemeHandler::of(*page->profile());
    handler_->add(key_, this);
    // The window deletes its page before its children: the share ends with the page.
    connect(page, &QObject::destroyed, this,
            [this] { end(PortalEnd::Stopped, QStringLiteral("its window closed")); });
    resend_timer_.setInterval(kResendInterval);
    connect(&resend_timer_, &QTimer::timeout, this, &ScreenCastShare::resend);
    connect(page, &QWebEnginePage::urlChanged, this, &ScreenCastShare::document_changed);
    connect(page, &QWebEnginePage::loadingChanged, this, &ScreenCastShare::document_changed);
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this] { end(PortalEnd::Stopped, QStringLiteral("its page's process ended")); });
}

ScreenCastShare::~ScreenCastShare() {
    end(PortalEnd::Stopped, QStringLiteral("its window closed"));
    if (handler_) {
        handler_->remove(key_);
    }
}

QString ScreenCastShare::page_key() const {
    return key_;
}

void ScreenCastShare::serve(QWebEngineUrlRequestJob* job) {
    const QUrl origin = job->initiator();
    const DocumentTracker& document = window_.page()->document();
    // Only the service's committed top-level document talks to this window's share.
    if (origin_text(origin) != service_origin_.toStdString() ||
        document_origin(document.address()) != service_origin_.toStdString()) {
        report(origin, QStringLiteral("asks for the screen: refused"));
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QString path = job->requestUrl().path();
    const QUrlQuery query(job->requestUrl());
    if (path == QLatin1String("/start")) {
        start(job, origin);
        return;
    }
    const QString id = query.queryItemValue(QStringLiteral("id"));
    if (!share_ || id != share_->id || share_->generation != document.generation()) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    if (path == QLatin1String("/frame")) {
        if (share_->frame_job) {
            share_->frame_job->fail(QWebEngineUrlRequestJob::RequestAborted);
        }
        share_->frame_job = job;
        share_->frame_job_after = query.queryItemValue(QStringLiteral("after")).toUInt();
        hand_frame();
        return;
    }
    if (path == QLatin1String("/stop")) {
        reply(job, "text/plain", "stopped");
        end(PortalEnd::Stopped, QStringLiteral("its page stopped the track"));
        return;
    }
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
}

void ScreenCastShare::start(QWebEngineUrlRequestJob* job, const QUrl& origin) {
    const DocumentTracker& document = window_.page()->document();
    if (share_) {
        report(origin, QStringLiteral("asks for the screen: refused, a share or question is "
                                      "open"));
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const std::string asking = origin_text(origin);
    const capture::Decision decision = capture::decide_screen_capture(
        {document.address(), asking, document.navigation_pending(), capture::Platform::Capturable,
         false, capture::Answer::NotAsked},
        service_base_url_);
    if (decision != capture::Decision::Ask) {
        report(origin, QStringLiteral("asks for the screen: refused"));
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QUrlQuery query(job->requestUrl());
    share_.emplace();
    share_->id = random_hex(16);
    share_->generation = document.generation();
    share_->origin = origin;
    share_->ask = {query_int(query, "width"), query_int(query, "height"),
                   query.queryItemValue(QStringLiteral("frameRate")).toDouble()};
    share_->start_job = job;
    // The portal first: where there is none, the user learns why instead of being asked. Qt
    // exports no handle of a Wayland window for another program, so no parent_window: the
    // portal places its picker itself.
    share_->portal =
        new PortalClient(QDBusConnection::sessionBus(), QString(), restore_token_, this);
    connect(share_->portal, &PortalClient::restore_token_given, this,
            [this](const QString& token) { restore_token_ = token; });
    connect(share_->portal, &PortalClient::portal_found, this, &ScreenCastShare::ask_user);
    connect(share_->portal, &PortalClient::streaming, this, &ScreenCastShare::streaming);
    connect(share_->portal, &PortalClient::ended, this, &ScreenCastShare::end);
    share_->portal->start();
}

void ScreenCastShare::ask_user() {
    QDialog* dialog = capture::make_consent_dialog(
        window_,
        capture::consent_text(share_->origin.host().toStdString(), screen_summaries(), 0, true));
    share_->question = dialog;
    report(share_->origin, QStringLiteral("asks for the screen: asking the user"));
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        if (share_ && share_->question == dialog && !share_->answered) {
            share_->answered = true;
            asked(result == QDialog::Accepted);
        }
    });
    dialog->open();
}

void ScreenCastShare::asked(bool share) {
    const DocumentTracker& document = window_.page()->document();
    const capture::Decision decision = capture::decide_screen_capture(
        {document.address(), origin_text(share_->origin), document.navigation_pending(),
         capture::Platform::Capturable, false,
         share ? capture::Answer::Share : capture::Answer::Cancel},
        service_base_url_);
    if (decision != capture::Decision::Grant || !share_->start_job ||
        share_->generation != document.generation()) {
        end(PortalEnd::Cancelled,
            share ? QStringLiteral("its page moved on meanwhile") : QStringLiteral("cancelled"));
        return;
    }
    report(share_->origin, QStringLiteral("asks the desktop's portal for the screen"));
    share_->portal->proceed();
}

void ScreenCastShare::streaming(const PortalStream& stream) {
    if (!share_) {
        return;
    }
    share_->surface = stream.surface;
    const int fd = ::dup(stream.remote.fileDescriptor());
    QPointer<ScreenCastShare> self(this);
    const QString id = share_->id;
    auto reader = StreamReader::open(
        fd, stream.node, share_->ask,
        [self, id](std::shared_ptr<const I420Frame> frame) {
            // Frames of an earlier share still queued never reach a later one.
            QMetaObject::invokeMethod(
                self.data(),
                [self, id, frame = std::move(frame)]() mutable {
                    if (self && self->share_ && self->share_->id == id) {
                        self->frame_arrived(std::move(frame));
                    }
                },
                Qt::QueuedConnection);
        },
        [self, id](const std::string& why) {
            QMetaObject::invokeMethod(
                self.data(),
                [self, id, why = QString::fromStdString(why)] {
                    if (self && self->share_ && self->share_->id == id) {
                        self->end(PortalEnd::Failed, why);
                    }
                },
                Qt::QueuedConnection);
        });
    if (!reader) {
        end(PortalEnd::Failed, QString::fromStdString(reader.error()));
        return;
    }
    share_->reader = std::move(*reader);
}

void ScreenCastShare::frame_arrived(std::shared_ptr<const I420Frame> frame) {
    if (!share_ || !share_->reader) {
        return;
    }
    add_bands(share_->unsent_bands, frame->changed_bands);
    share_->frame = std::move(frame);
    ++share_->frame_number;
    if (share_->start_job) {
        // The page's track begins with the first frame, at its size.
        const std::optional<StreamShape> shape = share_->reader->shape();
        QJsonObject started{{QStringLiteral("id"), share_->id},
                            {QStringLiteral("width"), share_->frame->width},
                            {QStringLiteral("height"), share_->frame->height},
                            {QStringLiteral("frameRate"), shape ? shape->frame_rate : 0},
                            {QStringLiteral("displaySurface"), share_->surface}};
        reply(share_->start_job, "application/json",
              QJsonDocument(started).toJson(QJsonDocument::Compact));
        share_->start_job.clear();
        report(share_->origin, QStringLiteral("shares the screen at %1x%2")
                                   .arg(share_->frame->width)
                                   .arg(share_->frame->height));
        share_->shown = true;
        indicator_(QStringLiteral("Screen shared with %1 since %2")
                       .arg(share_->origin.host(),
                            QTime::currentTime().toString(QStringLiteral("HH:mm"))));
        resend_timer_.start();
    }
    hand_frame();
}

void ScreenCastShare::hand_frame() {
    if (!share_ || !share_->frame_job || !share_->frame ||
        share_->frame_number <= share_->frame_job_after) {
        return;
    }
    const I420Frame& frame = *share_->frame;
    std::vector<bool>& unsent = share_->unsent_bands;
    QByteArray body(static_cast<qsizetype>(frame_body_size(frame, unsent)), Qt::Uninitialized);
    write_frame_body(frame, unsent, share_->frame_number,
                     reinterpret_cast<std::uint8_t*>(body.data()));
    std::fill(unsent.begin(), unsent.end(), false);
    QWebEngineUrlRequestJob* job = share_->frame_job;
    share_->frame_job.clear();
    reply(job, "application/octet-stream", std::move(body));
    // A new frame resets the wait for the next resend.
    resend_timer_.start();
}

void ScreenCastShare::resend() {
    // The screen was still for a while: the last frame again, as a new one.
    if (share_ && share_->frame) {
        ++share_->frame_number;
        hand_frame();
    }
}

void ScreenCastShare::end(PortalEnd how, const QString& why) {
    if (!share_) {
        return;
    }
    Share share = std::move(*share_);
    share_.reset();
    resend_timer_.stop();
    share.reader.reset();
    if (share.portal) {
        share.portal->disconnect(this);
        share.portal->stop();
        share.portal->deleteLater();
    }
    if (share.question) {
        share.question->close();
    }
    if (share.start_job) {
        share.start_job->fail(QWebEngineUrlRequestJob::RequestDenied);
    }
    if (share.frame_job) {
        share.frame_job->fail(QWebEngineUrlRequestJob::RequestDenied);
    }
    if (share.shown) {
        indicator_(QString());
    }
    const bool started = share.shown;
    if (!started && how == PortalEnd::Failed && !portal_notice_given) {
        portal_notice_given = true;
        show_portal_notice(window_, product_name_, why);
    }
    report(share.origin, started ? QStringLiteral("share ended: %1").arg(why)
                                 : QStringLiteral("does not get the screen: %1").arg(why));
}

void ScreenCastShare::document_changed() {
    if (share_ && share_->generation != window_.page()->document().generation()) {
        end(PortalEnd::Stopped, QStringLiteral("its document went"));
    }
}

}  // namespace shell::screencast
