#pragma once

#include <QObject>
#include <QPointer>

#include "shell/network_auth/client_certificate_choice.h"

class QWebEngineClientCertificateSelection;
class QWebEngineLoadingInfo;
class QWebEnginePage;
class QWidget;

namespace shell::network_auth {

class ClientCertificateDialog;

// Answers a service's request for the user's certificate: with the choice made for that host
// and port earlier in the run, or else by asking in a dialog modal to the window. A dialog
// whose page has gone elsewhere goes away, sending none.
class ClientCertificates : public QObject {
    Q_OBJECT
  public:
    ClientCertificates(QWidget& window, QWebEnginePage& page);

  private:
    void requested(QWebEngineClientCertificateSelection selection);
    void follow(const QWebEngineLoadingInfo& info);

    QWidget& window_;
    ClientCertificateChoices choices_;
    QPointer<ClientCertificateDialog> dialog_;
};

void attach_client_certificates(QWidget& window, QWebEnginePage& page);

}  // namespace shell::network_auth
