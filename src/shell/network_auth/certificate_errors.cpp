#include "shell/network_auth/certificate_errors.h"

#include <QSslCertificate>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

#include <cstdio>

namespace shell::network_auth {

namespace {

// Tried with the engine of Debian 12 and 13: an authority added to the NSS database while the
// program runs does not count until it starts again (the engine keeps its verdict).
constexpr bool kRetrySeesNewTrust = false;

std::string address_text(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded).toStdString();
}

std::string host_text(const QUrl& url) {
    std::string host = url.host(QUrl::FullyDecoded).toStdString();
    if (url.port() != -1) {
        host += ':' + std::to_string(url.port());
    }
    return host;
}

std::string issuer_of(const QList<QSslCertificate>& chain) {
    // The first is the site's own certificate.
    if (chain.isEmpty()) {
        return {};
    }
    return chain.front().issuerDisplayName().toStdString();
}

}  // namespace

CertificateErrors::CertificateErrors(QWebEnginePage& page, QString product_name)
    : QObject(&page), page_(page), product_name_(std::move(product_name)) {
    connect(&page_, &QWebEnginePage::certificateError, this, &CertificateErrors::refuse);
    connect(&page_, &QWebEnginePage::loadingChanged, this, &CertificateErrors::follow);
}

void CertificateErrors::refuse(const QWebEngineCertificateError& error) {
    // No certificate is ever let through: there is no "go on anyway".
    QWebEngineCertificateError refused = error;
    refused.rejectCertificate();
    seen_ = SeenCertificateError{address_text(error.url()), static_cast<int>(error.type()),
                                 error.description().toStdString(),
                                 issuer_of(error.certificateChain())};
    std::fprintf(stderr, "[certificate] refused the certificate of %s (%s), issued by %s\n",
                 host_text(error.url()).c_str(), error.description().toStdString().c_str(),
                 seen_->issuer.empty() ? "an unknown issuer" : seen_->issuer.c_str());
}

void CertificateErrors::follow(const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus &&
        info.url().scheme() != QLatin1String("data")) {
        shown_host_.reset();  // another page takes the place of ours
    } else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && shown_host_) {
        std::fprintf(stderr, "[certificate] the certificate page is shown; its Retry loads %s\n",
                     shown_host_->c_str());
        shown_host_.reset();
    }
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus ||
        info.errorDomain() != QWebEngineLoadingInfo::CertificateErrorDomain) {
        return;
    }
    const CertificateProblem problem =
        problem_for_failed_load(host_text(info.url()), address_text(info.url()), info.errorCode(),
                                info.errorString().toStdString(), seen_);
    seen_.reset();
    std::fprintf(stderr,
                 "[certificate] showing the certificate page for %s: its certificate %s; issued "
                 "by %s\n",
                 problem.host.c_str(),
                 certificate_reason(problem.code, problem.description).c_str(),
                 problem.issuer.empty() ? "an unknown issuer" : problem.issuer.c_str());
    shown_host_ = problem.host;
    page_.setHtml(QString::fromStdString(
        certificate_error_page(product_name_.toStdString(), problem, kRetrySeesNewTrust)));
}

void attach_certificate_errors(QWebEnginePage& page, const QString& product_name) {
    new CertificateErrors(page, product_name);
}

}  // namespace shell::network_auth
