#include "shell/recovery/load_recovery.h"

#include <QAction>
#include <QKeySequence>
#include <QNetworkInformation>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "shell/document/document_tracker.h"
#include "shell/recovery/reachability_reports.h"

namespace shell::recovery {

namespace {

ErrorDomain error_domain(QWebEngineLoadingInfo::ErrorDomain domain) {
    switch (domain) {
        case QWebEngineLoadingInfo::NoErrorDomain:
            return ErrorDomain::None;
        case QWebEngineLoadingInfo::InternalErrorDomain:
            return ErrorDomain::Internal;
        case QWebEngineLoadingInfo::ConnectionErrorDomain:
            return ErrorDomain::Connection;
        case QWebEngineLoadingInfo::CertificateErrorDomain:
            return ErrorDomain::Certificate;
        case QWebEngineLoadingInfo::HttpErrorDomain:
            return ErrorDomain::Http;
        case QWebEngineLoadingInfo::FtpErrorDomain:
            return ErrorDomain::Ftp;
        case QWebEngineLoadingInfo::DnsErrorDomain:
            return ErrorDomain::Dns;
        case QWebEngineLoadingInfo::HttpStatusCodeDomain:
            return ErrorDomain::HttpStatusCode;
    }
    return ErrorDomain::Internal;
}

std::string address_text(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded).toStdString();
}

void add_reload_keys(QWidget& window, QWebEnginePage& page) {
    // One action for all keys: two shortcuts on the same key would cancel each other out.
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Refresh);
    for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::Key_F5)}) {
        if (!keys.contains(key)) {
            keys.append(key);
        }
    }
    auto* reload = new QAction(&window);
    reload->setShortcuts(keys);
    reload->setShortcutContext(Qt::WindowShortcut);
    window.addAction(reload);
    QObject::connect(reload, &QAction::triggered, &page,
                     [&page] { page.triggerAction(QWebEnginePage::Reload); });
}

}  // namespace

LoadRecovery::LoadRecovery(QWidget& window, QWebEnginePage& page) : QObject(&page), page_(page) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &LoadRecovery::retry);
    connect(&page_, &QWebEnginePage::loadingChanged, this, &LoadRecovery::follow);
    add_reload_keys(window, page_);
}

void LoadRecovery::follow_network() {
    // Only once a load has failed: a start with the network up never loads the backend. Until
    // the reports come, each failed load asks for them again.
    if (following_network_) {
        return;
    }
    with_reachability_reports(*this, [this](QNetworkInformation& network) {
        following_network_ = true;
        connect(&network, &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability reachability) {
                    network_changed(reachability == QNetworkInformation::Reachability::Online ||
                                    reachability == QNetworkInformation::Reachability::Site);
                });
    });
}

void LoadRecovery::follow(const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            carry_out(policy_.load_started(address_text(info.url())));
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            carry_out(policy_.load_succeeded());
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus: {
            const auto now = LoadRetryPolicy::Clock::now();
            const LoadFailure failure =
                classify_load_failure(error_domain(info.errorDomain()), info.errorCode());
            const auto step = policy_.load_failed(address_text(info.url()), failure, now);
            if (step.retry()) {
                report_retry(info, *step.at - now);
            } else if (failure == LoadFailure::Certificate) {
                report_refused_certificate(info);
            }
            carry_out(step);
            break;
        }
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            carry_out(policy_.load_stopped());
            break;
    }
}

void LoadRecovery::report_retry(const QWebEngineLoadingInfo& info,
                                LoadRetryPolicy::Clock::duration delay) {
    // The origin only: the rest of an address may carry a token.
    const std::string origin = document_origin(address_text(info.url()));
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(delay).count();
    std::fprintf(stderr, "[load] %s could not be reached (%s); trying again in %lld s\n",
                 origin.c_str(), info.errorString().toStdString().c_str(),
                 static_cast<long long>(seconds));
}

void LoadRecovery::report_refused_certificate(const QWebEngineLoadingInfo& info) {
    // Said once, as nothing is tried again; the cause is often a proxy that replaces
    // certificates.
    const std::string origin = document_origin(address_text(info.url()));
    std::fprintf(stderr,
                 "[load] %s was not loaded: its certificate was refused (%s); not trying "
                 "again\n",
                 origin.c_str(), info.errorString().toStdString().c_str());
}

void LoadRecovery::network_changed(bool reachable) {
    if (reachable) {
        carry_out(policy_.network_reachable(LoadRetryPolicy::Clock::now()));
    }
}

void LoadRecovery::carry_out(const LoadRetryPolicy::Step& step) {
    if (!step.retry()) {
        timer_.stop();
        return;
    }
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const auto delay = duration_cast<milliseconds>(*step.at - LoadRetryPolicy::Clock::now());
    follow_network();
    due_address_ = step.address;
    timer_.start(std::max<qint64>(delay.count(), 0));
}

void LoadRecovery::retry() {
    page_.load(QUrl(QString::fromStdString(due_address_), QUrl::StrictMode));
}

}  // namespace shell::recovery
