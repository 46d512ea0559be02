#include "shell/capture/screen_share_controller.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTime>
#include <QWebEngineLoadingInfo>
#include <QWebEngineSettings>

#include <cstdio>
#include <utility>
#include <vector>

#include "shell/capture/consent_dialog.h"
#include "shell/capture/consent_text.h"
#include "shell/capture/page_media_requests.h"
#include "shell/window/web_page.h"
#include "shell/window/webview_window.h"

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEnginePermission>
#endif
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
#include <QWebEngineDesktopMediaRequest>

#include "shell/capture/source_picker.h"
#endif

namespace shell::capture {

namespace {

// Shown once per run, whichever window asked.
bool wayland_notice_given = false;

#if defined(SOLVARINDE_ENGINE_PIPEWIRE)
// An engine built with Qt's webengine-webrtc-pipewire feature captures on Wayland through the
// desktop's ScreenCast portal, which shows its own picker. Debian's engine has none.
constexpr bool kEngineUsesPipewire = true;
#else
constexpr bool kEngineUsesPipewire = false;
#endif

#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
// The engine offers the screens and windows after the grant, and the user picks one.
constexpr bool kSourceChosenNext = true;
#else
// The engine takes the first screen the system lists, which is the primary one.
constexpr bool kSourceChosenNext = false;
#endif

std::string origin_text(const QUrl& origin) {
    // Serialised as an origin: the engine's address of it ends in a slash.
    return document_origin(origin.toString(QUrl::FullyEncoded).toStdString());
}

void report(const QUrl& origin, const char* what) {
    std::fprintf(stderr, "[capture] %s %s\n", origin_text(origin).c_str(), what);
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
// One line per offer of the sources, saying what the user was offered and what was chosen.
bool report_choice(const QUrl& origin, const PickedSource& picked) {
    const QString offered = QStringLiteral("of %1 screen(s) and %2 window(s) offered")
                                .arg(picked.screens_offered)
                                .arg(picked.windows_offered);
    const QString line = picked.chosen
                             ? QStringLiteral("chose %1 %2").arg(picked.source, offered)
                             : QStringLiteral("chose no source %1: cancelled").arg(offered);
    report(origin, line.toUtf8().constData());
    return picked.chosen;
}
#endif

std::vector<ScreenSummary> screen_summaries() {
    std::vector<ScreenSummary> summaries;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QSize pixels = screen->size() * screen->devicePixelRatio();
        summaries.push_back({screen->name().toStdString(), pixels.width(), pixels.height()});
    }
    return summaries;
}

std::size_t primary_screen_index() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    const qsizetype index = screens.indexOf(QGuiApplication::primaryScreen());
    return index < 0 ? 0 : static_cast<std::size_t>(index);
}

}  // namespace

ScreenShareController::ScreenShareController(WebViewWindow& window, PageMediaRequests& requests,
                                             std::string service_base_url, QString product_name,
                                             SharingIndicator indicator)
    : QObject(&window),
      window_(window),
      service_base_url_(std::move(service_base_url)),
      product_name_(std::move(product_name)),
      indicator_(std::move(indicator)),
      platform_(platform_from_plugin(QGuiApplication::platformName().toStdString(),
                                     kEngineUsesPipewire)) {
    WebPage* page = window_.page();
    // The page's own policies keep screen capture off; it is on only where this capability
    // answers every request. Off, the engine refuses without asking anyone.
    page->settings()->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, true);

    // The page hands its screen requests here when their turn in its queue comes.
    requests.set_screen_request_handler(
        {[this, requests = QPointer<PageMediaRequests>(&requests)](const ScreenRequest& request) {
             receive({request.origin,
                      request.ticket,
                      [requests, id = request.id](bool granted) {
                          return requests && requests->answer_screen_request(id, granted);
                      },
                      {}});
         },
         [this] { forget_question(); }});
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    connect(page, &QWebEnginePage::desktopMediaRequested, this,
            &ScreenShareController::choose_source);
#endif

    // Connected after the page's own document tracking, which is up to date here.
    connect(page, &QWebEnginePage::urlChanged, this, &ScreenShareController::document_changed);
    connect(page, &QWebEnginePage::loadingChanged, this, &ScreenShareController::document_changed);
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this] { set_shared(false); });
}

ScreenShareController::~ScreenShareController() {
    if (shared_generation_) {
        indicator_(QString());
    }
}

Decision ScreenShareController::decide(const QUrl& origin, Answer answer) const {
    const DocumentTracker& document = window_.page()->document();
    const std::string asking = origin_text(origin);
    return decide_screen_capture({document.address(), asking, document.navigation_pending(),
                                  platform_, wayland_notice_given, answer},
                                 service_base_url_);
}

void ScreenShareController::receive(Request request) {
    if (question_) {
        if (window_.page()->document().still_current(question_->ticket)) {
            // One question at a time. The page hands out its next request only once this one is
            // answered; an offer of the sources that comes meanwhile (newer engines) is refused
            // rather than left waiting.
            report(request.origin, "asks for the screen: refused, a question is open");
            request.answer(false);
            return;
        }
        forget_question();
    }
    // Newer engines offer the sources first and ask for the permission once the user has chosen
    // one. They name no frame in the offer, so the user was asked on the word of the page at the
    // top: the permission is the user's grant only where it comes from that page's origin. A
    // frame of another origin is refused below, and the grant is used up either way.
    const std::optional<SourceChoice> due = std::exchange(source_choice_due_, std::nullopt);
    if (due && due->generation == window_.page()->document().generation() &&
        origin_text(due->origin) == origin_text(request.origin)) {
        if (decide(request.origin, Answer::Share) == Decision::Grant) {
            report(request.origin, "gets the screen it chose");
            if (request.answer(true)) {
                set_shared(true, request.origin);
            }
            return;
        }
    }
    switch (decide(request.origin, Answer::NotAsked)) {
        case Decision::Ask:
            ask(std::move(request));
            return;
        case Decision::RefuseWithNotice:
            report(request.origin, "asks for the screen: refused, no screen capture on Wayland");
            request.answer(false);
            wayland_notice_given = true;
            show_wayland_notice(window_, product_name_);
            return;
        case Decision::Grant:
        case Decision::Refuse:
            break;
    }
    report(request.origin, "asks for the screen: refused");
    request.answer(false);
}

void ScreenShareController::ask(Request request) {
    const std::string host = request.origin.host().toStdString();
    QDialog* dialog = make_consent_dialog(
        window_, consent_text(host, screen_summaries(), primary_screen_index(), kSourceChosenNext));
    report(request.origin, "asks for the screen: asking the user");
    const DocumentTracker::Ticket ticket = request.ticket;
    question_ = Question{std::move(request), ticket, dialog};
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        if (question_ && question_->dialog == dialog) {
            answered(result == QDialog::Accepted);
        }
    });
    dialog->open();
}

void ScreenShareController::answered(bool share) {
    Question question = std::move(*question_);
    question_.reset();
    const QUrl& origin = question.request.origin;
    const DocumentTracker& document = window_.page()->document();
    if (!document.still_current(question.ticket)) {
        // Gone with its document: the engine dropped the request, or it is let go of here.
        report(origin, "left before the answer");
        if (question.request.withdraw) {
            question.request.withdraw();
        }
        return;
    }
    if (decide(origin, share ? Answer::Share : Answer::Cancel) != Decision::Grant) {
        report(origin, share ? "does not get the screen: its page moved on meanwhile"
                             : "does not get the screen: cancelled");
        question.request.answer(false);
        return;
    }
    if (kSourceChosenNext) {
        // Set first: the engine may offer the sources before the grant returns.
        source_choice_due_ = SourceChoice{document.generation(), origin};
    }
    if (!question.request.answer(true)) {
        // Only the request the engine applies the grant to shares anything.
        report(origin, "does not get the screen: its request went");
        source_choice_due_.reset();
        return;
    }
    report(origin, "gets the screen");
    if (!kSourceChosenNext) {
        set_shared(true, origin);
    }
}

void ScreenShareController::forget_question() {
    if (!question_) {
        return;
    }
    const QPointer<QDialog> dialog = question_->dialog;
    const std::function<void()> withdraw = std::move(question_->request.withdraw);
    question_.reset();
    if (withdraw) {
        withdraw();
    }
    if (dialog) {
        dialog->close();
    }
}

void ScreenShareController::document_changed() {
    const DocumentTracker& document = window_.page()->document();
    if (question_ && !document.still_current(question_->ticket)) {
        forget_question();
    }
    // A capture ends with the document that made it.
    if (shared_generation_ && *shared_generation_ != document.generation()) {
        set_shared(false);
    }
    if (source_choice_due_ && source_choice_due_->generation != document.generation()) {
        source_choice_due_.reset();
    }
}

void ScreenShareController::set_shared(bool shared, const QUrl& origin) {
    if (!shared) {
        if (shared_generation_) {
            shared_generation_.reset();
            indicator_(QString());
        }
        return;
    }
    const std::uint64_t generation = window_.page()->document().generation();
    if (shared_generation_ == generation) {
        return;  // shared already, since the first grant to this document
    }
    shared_generation_ = generation;
    indicator_(QStringLiteral("Screen shared with %1 since %2, until its page stops sharing or "
                              "is left")
                   .arg(origin.host(), QTime::currentTime().toString(QStringLiteral("HH:mm"))));
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
PickedSource ScreenShareController::pick_source(const QWebEngineDesktopMediaRequest& request,
                                                const QString& host) {
    // Untested: no engine built with PipeWire has been at hand.
    if (platform_ == Platform::WaylandPortal) {
        return take_portal_source(request);
    }
    return pick_desktop_source(window_, request, host);
}

void ScreenShareController::choose_source(const QWebEngineDesktopMediaRequest& request) {
    const DocumentTracker& document = window_.page()->document();
    const std::optional<SourceChoice> due = std::exchange(source_choice_due_, std::nullopt);
    if (due && due->generation == document.generation() && !document.navigation_pending()) {
        // Granted already: the user chooses what to share.
        if (report_choice(due->origin, pick_source(request, due->origin.host()))) {
            set_shared(true, due->origin);
        }
        return;
    }
    // Newer engines offer the sources before they ask for the permission: the question comes
    // first, then the choice, and the permission that follows is the one the user granted.
    const QUrl origin(QString::fromStdString(document_origin(document.address())));
    receive({origin, document.ticket(),
             [this, request, origin](bool granted) {
                 if (!granted) {
                     request.cancel();
                     return true;
                 }
                 // The grant is kept for the permission the engine asks for once a source is
                 // chosen; none is chosen, none will be asked for.
                 if (!report_choice(origin, pick_source(request, origin.host()))) {
                     source_choice_due_.reset();
                 }
                 return true;
             },
             // The engine takes an offer let go of unanswered as a choice made: it asks for the
             // permission all the same, by then while the next document is shown.
             [request] { request.cancel(); }});
}
#endif

}  // namespace shell::capture
