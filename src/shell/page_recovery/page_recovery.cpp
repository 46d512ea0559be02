#include "shell/page_recovery/page_recovery.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWidget>

#include <cstdio>

#include "shell/document/document_tracker.h"
#include "shell/page_recovery/engine_lost_notice.h"
#include "shell/process/restart.h"
#include "shell/window/web_page.h"

namespace shell::page_recovery {

namespace {

RendererEnd renderer_end(QWebEnginePage::RenderProcessTerminationStatus status) {
    switch (status) {
        case QWebEnginePage::NormalTerminationStatus:
            return RendererEnd::Normal;
        case QWebEnginePage::AbnormalTerminationStatus:
            return RendererEnd::Abnormal;
        case QWebEnginePage::CrashedTerminationStatus:
            return RendererEnd::Crashed;
        case QWebEnginePage::KilledTerminationStatus:
            return RendererEnd::Killed;
    }
    return RendererEnd::Abnormal;
}

const char* end_text(RendererEnd end) {
    switch (end) {
        case RendererEnd::Normal:
            return "ended";
        case RendererEnd::Abnormal:
            return "ended abnormally";
        case RendererEnd::Crashed:
            return "crashed";
        case RendererEnd::Killed:
            return "was killed";
        case RendererEnd::LaunchFailed:
            return "could not be started";
    }
    return "ended";
}

QUrl address_url(const std::string& address) {
    return QUrl(QString::fromStdString(address), QUrl::StrictMode);
}

}  // namespace

PageRecovery::PageRecovery(QWidget& window, WebPage& page, std::string service_base_url,
                           QString product_name)
    : QObject(&page),
      window_(window),
      page_(page),
      service_base_url_(std::move(service_base_url)),
      product_name_(std::move(product_name)) {
    connect(&page_, &QWebEnginePage::renderProcessTerminated, this, &PageRecovery::renderer_ended);
    connect(&page_, &QWebEnginePage::loadingChanged, this, &PageRecovery::follow);
    window_.installEventFilter(this);
}

void PageRecovery::follow(const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        policy_.load_started();
        // Our own page's load started earlier; any other takes its place.
        stopped_loading_ = stopped_loading_ && info.url().scheme() == QLatin1String("data");
    } else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && stopped_loading_) {
        stopped_loading_ = false;
        std::fprintf(stderr, "[page] the stopped page is shown; its Reload loads %s\n",
                     document_origin(address_).c_str());
    }
}

bool PageRecovery::eventFilter(QObject* watched, QEvent* event) {
    // The show event comes before the window is mapped: the load starts before it is seen.
    if (watched == &window_ && event->type() == QEvent::Show) {
        const Step step = policy_.window_shown(ReloadPolicy::Clock::now());
        if (step != Step::Nothing) {
            std::fprintf(
                stderr, "[page] the window is shown; %s\n",
                step == Step::Reload ? "loading the page again" : "showing the stopped page");
        }
        carry_out(step);
    }
    return QObject::eventFilter(watched, event);
}

void PageRecovery::renderer_ended(QWebEnginePage::RenderProcessTerminationStatus status,
                                  int exit_code) {
    const RendererEnd end = classify_end(renderer_end(status), exit_code);
    const Step step = policy_.renderer_ended(end, window_.isVisible(), ReloadPolicy::Clock::now());
    if (step == Step::Nothing) {
        return;  // the engine's own doing: what a later death tells stays that death's
    }
    end_ = end;
    exit_code_ = exit_code;
    address_ = reload_address(page_.document().address(), address_, service_base_url_);
    // The origin only: the rest of an address may carry a token.
    const std::string origin = document_origin(address_);
    const char* what = end_text(end_);
    switch (step) {
        case Step::Reload:
            std::fprintf(stderr, "[page] the page's process %s (exit code %d); loading %s again\n",
                         what, exit_code, origin.c_str());
            break;
        case Step::ShowStopped:
            std::fprintf(stderr,
                         "[page] the page's process %s (exit code %d); not loading %s again "
                         "after %d reloads within %lld s: showing the stopped page\n",
                         what, exit_code, origin.c_str(), ReloadPolicy::most_reloads,
                         static_cast<long long>(ReloadPolicy::period.count()));
            break;
        case Step::WaitForShow:
            std::fprintf(stderr,
                         "[page] the page's process %s (exit code %d); loading %s again when "
                         "the window is shown\n",
                         what, exit_code, origin.c_str());
            break;
        case Step::EngineLost:
            std::fprintf(stderr,
                         "[page] the page's process could not be started (exit code %d): the "
                         "engine can no longer start it; offering to restart %s\n",
                         exit_code, qPrintable(product_name_));
            break;
        case Step::Nothing:
            break;
    }
    // Not from within the engine's own notification: the other parts of the page hear of the
    // death first.
    QMetaObject::invokeMethod(
        this, [this, step] { carry_out(step); }, Qt::QueuedConnection);
}

void PageRecovery::carry_out(Step step) {
    switch (step) {
        case Step::Reload:
            reload();
            break;
        case Step::ShowStopped:
            show_stopped();
            break;
        case Step::EngineLost:
            show_engine_lost();
            break;
        case Step::WaitForShow:
        case Step::Nothing:
            break;
    }
}

void PageRecovery::reload() {
    // Reloading the history's current entry replaces the dead document; loading its address
    // would add an entry.
    const QUrl address = address_url(address_);
    if (page_.history()->currentItem().url() == address) {
        page_.triggerAction(QWebEnginePage::Reload);
    } else {
        page_.load(address);
    }
}

void PageRecovery::show_stopped() {
    const std::string page =
        stopped_page(product_name_.toStdString(), stopped_reason(end_, exit_code_), address_);
    stopped_loading_ = true;
    page_.setHtml(QString::fromStdString(page));
}

void PageRecovery::show_engine_lost() {
    auto* notice = new EngineLostNotice(window_, product_name_);
    connect(notice, &EngineLostNotice::restart_asked, this, &PageRecovery::restart);
}

void PageRecovery::restart() {
    const QRect place = window_.geometry();
    std::fprintf(stderr, "[page] restarting %s\n", qPrintable(product_name_));
    process::request_restart({place.x(), place.y(), place.width(), place.height()});
    // Ends the run as Quit does; the program starts again once this instance is gone.
    QCoreApplication::exit(0);
}

}  // namespace shell::page_recovery
