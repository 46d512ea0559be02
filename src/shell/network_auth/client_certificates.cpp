#include "shell/network_auth/client_certificates.h"

#include <QCryptographicHash>
#include <QSslCertificate>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWidget>

#include <algorithm>
#include <cstdio>

#include "shell/network_auth/client_certificate_dialog.h"
#include "shell/window/web_page.h"

namespace shell::network_auth {

namespace {

CertificateSummary summary_of(const QSslCertificate& certificate) {
    return {certificate.subjectDisplayName().toStdString(),
            certificate.issuerDisplayName().toStdString(),
            certificate.expiryDate().toUTC().date().toString(Qt::ISODate).toStdString()};
}

std::string fingerprint_of(const QSslCertificate& certificate) {
    return certificate.digest(QCryptographicHash::Sha256).toHex().toStdString();
}

struct Service {
    std::string host;
    int port;
    std::string text;
};

Service service_of(const QUrl& host) {
    const int port = host.port(host.scheme() == QLatin1String("http") ? 80 : 443);
    std::string name = host.host(QUrl::FullyDecoded).toStdString();
    return {name, port, name + ':' + std::to_string(port)};
}

}  // namespace

ClientCertificates::ClientCertificates(QWidget& window, WebPage& page)
    : QObject(&page), window_(window), page_(page) {
    connect(&page, &QWebEnginePage::selectClientCertificate, this, &ClientCertificates::requested);
    connect(&page, &QWebEnginePage::loadingChanged, this, &ClientCertificates::follow);
    // After the page's own tracking, which counts the commit.
    connect(&page, &QWebEnginePage::urlChanged, this, &ClientCertificates::dismiss_if_gone);
}

void ClientCertificates::requested(QWebEngineClientCertificateSelection selection) {
    const Service service = service_of(selection.host());
    const QList<QSslCertificate> offered = selection.certificates();
    std::vector<std::string> fingerprints;
    QStringList lines;
    for (const QSslCertificate& certificate : offered) {
        fingerprints.push_back(fingerprint_of(certificate));
        lines.append(QString::fromStdString(certificate_line(summary_of(certificate))));
    }
    const ClientCertificateAnswer kept = choices_.answer(service.host, service.port, fingerprints);
    if (kept.kind == ClientCertificateAnswer::SendNone || offered.isEmpty()) {
        std::fprintf(stderr, "[certificate] sending no certificate to %s\n", service.text.c_str());
        selection.selectNone();
        return;
    }
    if (kept.kind == ClientCertificateAnswer::Send) {
        std::fprintf(stderr, "[certificate] sending %s, chosen before, to %s\n",
                     lines.at(static_cast<qsizetype>(kept.index)).toStdString().c_str(),
                     service.text.c_str());
        selection.select(offered.at(static_cast<qsizetype>(kept.index)));
        return;
    }
    if (question_) {
        // One question at a time. Another connection to the same service waits for its
        // answer; one to another service gets none, and nothing is kept for it.
        if (question_->host == service.host && question_->port == service.port) {
            question_->waiting.push_back(selection);
        } else {
            std::fprintf(stderr,
                         "[certificate] sending no certificate to %s: a question for %s "
                         "is open\n",
                         service.text.c_str(), question_->text.c_str());
            selection.selectNone();
        }
        return;
    }
    std::fprintf(stderr, "[certificate] %s asks for a certificate; offering %lld: %s\n",
                 service.text.c_str(), static_cast<long long>(lines.size()),
                 lines.join(QStringLiteral("; ")).toStdString().c_str());
    question_ = Question{service.host, service.port, service.text, {selection}};
    auto* dialog =
        new ClientCertificateDialog(window_, QString::fromStdString(service.text), lines);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog_ = dialog;
    asked_in_ = page_.document().generation();
    connect(dialog, &QDialog::finished, this, [this, dialog, offered, lines](int result) {
        if (dialog != dialog_) {
            return;  // dismissed already
        }
        dialog_.clear();
        if (result == QDialog::Accepted && dialog->chosen() >= 0 &&
            dialog->chosen() < offered.size()) {
            std::fprintf(stderr, "[certificate] sending %s to %s\n",
                         lines.at(dialog->chosen()).toStdString().c_str(), question_->text.c_str());
            answer(fingerprint_of(offered.at(dialog->chosen())));
        } else {
            std::fprintf(stderr, "[certificate] sending no certificate to %s\n",
                         question_->text.c_str());
            answer(std::nullopt);
        }
    });
    dialog->open();
}

void ClientCertificates::answer(const std::optional<std::string>& fingerprint) {
    choices_.keep(question_->host, question_->port, fingerprint);
    for (QWebEngineClientCertificateSelection& selection : question_->waiting) {
        const QList<QSslCertificate> offered = selection.certificates();
        const auto chosen =
            std::find_if(offered.begin(), offered.end(), [&](const QSslCertificate& certificate) {
                return fingerprint && fingerprint_of(certificate) == *fingerprint;
            });
        if (chosen != offered.end()) {
            selection.select(*chosen);
        } else {
            selection.selectNone();
        }
    }
    question_.reset();
}

void ClientCertificates::follow(const QWebEngineLoadingInfo& info) {
    // A load that starts, stops or fails after the question leaves it to a page that is no
    // longer the window's: its own load started before the service asked.
    if (info.status() != QWebEngineLoadingInfo::LoadSucceededStatus) {
        dismiss();
    } else {
        dismiss_if_gone();
    }
}

void ClientCertificates::dismiss_if_gone() {
    if (page_.document().generation() != asked_in_) {
        dismiss();
    }
}

void ClientCertificates::dismiss() {
    if (!question_) {
        return;
    }
    std::fprintf(stderr,
                 "[certificate] the page that asked has gone; sending no certificate to %s\n",
                 question_->text.c_str());
    for (QWebEngineClientCertificateSelection& selection : question_->waiting) {
        selection.selectNone();
    }
    question_.reset();
    if (dialog_) {
        dialog_->deleteLater();
        dialog_.clear();
    }
}

void attach_client_certificates(QWidget& window, WebPage& page) {
    new ClientCertificates(window, page);
}

}  // namespace shell::network_auth
