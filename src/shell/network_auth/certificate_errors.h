#pragma once

#include <QObject>
#include <QString>

#include <optional>

#include "shell/network_auth/certificate_error_page.h"

class QWebEngineCertificateError;
class QWebEngineLoadingInfo;
class QWebEnginePage;

namespace shell::network_auth {

// Refuses every certificate the engine does not trust, and shows the program's own page in
// place of the engine's when a main-frame load fails for it: what was refused and why, whom
// the certificate came from, and where trust comes from.
class CertificateErrors : public QObject {
    Q_OBJECT
  public:
    CertificateErrors(QWebEnginePage& page, QString product_name);

  private:
    void refuse(const QWebEngineCertificateError& error);
    void follow(const QWebEngineLoadingInfo& info);

    QWebEnginePage& page_;
    QString product_name_;
    std::optional<SeenCertificateError> seen_;
    // Our page is loading, to say on stderr once it is there: what its Retry loads.
    std::optional<std::string> shown_host_;
};

// Gives `page` the program's own page for refused certificates.
void attach_certificate_errors(QWebEnginePage& page, const QString& product_name);

}  // namespace shell::network_auth
