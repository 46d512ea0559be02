#include "shell/network_auth/client_certificates.h"

#include <QCryptographicHash>
#include <QSslCertificate>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWidget>

#include <cstdio>
#include <memory>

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
    const ClientCertificateAnswer answer =
        choices_.answer(service.host, service.port, fingerprints);
    if (answer.kind == ClientCertificateAnswer::SendNone || offered.isEmpty()) {
        std::fprintf(stderr, "[certificate] sending no certificate to %s\n", service.text.c_str());
        selection.selectNone();
        return;
    }
    if (answer.kind == ClientCertificateAnswer::Send) {
        std::fprintf(stderr, "[certificate] sending %s, chosen before, to %s\n",
                     lines.at(static_cast<qsizetype>(answer.index)).toStdString().c_str(),
                     service.text.c_str());
        selection.select(offered.at(static_cast<qsizetype>(answer.index)));
        return;
    }
    if (dialog_) {
        // One question at a time: a second one is answered with none, and not kept.
        selection.selectNone();
        return;
    }
    std::fprintf(stderr, "[certificate] %s asks for a certificate; offering %lld: %s\n",
                 service.text.c_str(), static_cast<long long>(lines.size()),
                 lines.join(QStringLiteral("; ")).toStdString().c_str());
    auto* dialog =
        new ClientCertificateDialog(window_, QString::fromStdString(service.text), lines);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog_ = dialog;
    asked_in_ = page_.document().generation();
    // The selection is answered once: by the user, or as none when the dialog goes away
    // unanswered (its page went elsewhere, or the window closed).
    auto pending = std::make_shared<std::optional<QWebEngineClientCertificateSelection>>(selection);
    connect(dialog, &QDialog::finished, this,
            [this, dialog, pending, service, offered, fingerprints](int result) {
                if (!*pending) {
                    return;
                }
                if (result == QDialog::Accepted && dialog->chosen() >= 0) {
                    const auto index = static_cast<std::size_t>(dialog->chosen());
                    std::fprintf(stderr, "[certificate] sending %s to %s\n",
                                 certificate_line(summary_of(offered.at(dialog->chosen()))).c_str(),
                                 service.text.c_str());
                    choices_.keep(service.host, service.port, fingerprints.at(index));
                    (*pending)->select(offered.at(dialog->chosen()));
                } else {
                    std::fprintf(stderr, "[certificate] sending no certificate to %s\n",
                                 service.text.c_str());
                    choices_.keep(service.host, service.port, std::nullopt);
                    (*pending)->selectNone();
                }
                pending->reset();
            });
    connect(dialog, &QObject::destroyed, this, [pending, service] {
        if (*pending) {
            std::fprintf(stderr,
                         "[certificate] the page that asked has gone; sending no "
                         "certificate to %s\n",
                         service.text.c_str());
            (*pending)->selectNone();
            pending->reset();
        }
    });
    dialog->open();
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
    if (dialog_) {
        dialog_->deleteLater();
        dialog_.clear();
    }
}

void attach_client_certificates(QWidget& window, WebPage& page) {
    new ClientCertificates(window, page);
}

}  // namespace shell::network_auth
