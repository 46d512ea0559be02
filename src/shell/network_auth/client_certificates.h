#pragma once

#include <QObject>
#include <QPointer>
#include <QWebEngineClientCertificateSelection>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/network_auth/client_certificate_choice.h"

class QWebEngineLoadingInfo;
class QWidget;

namespace shell {
class WebPage;
}

namespace shell::network_auth {

class ClientCertificateDialog;

// Answers a service's request for the user's certificate: with the choice made for that host
// and port earlier in the run, or else by asking in a dialog modal to the window. A dialog
// whose page has gone elsewhere (another load started, or another document committed) goes
// away, sending none.
class ClientCertificates : public QObject {
    Q_OBJECT
  public:
    ClientCertificates(QWidget& window, WebPage& page);

  private:
    void requested(QWebEngineClientCertificateSelection selection);
    // The user's answer, for every connection that waits for it; kept for the service.
    void answer(const std::optional<std::string>& fingerprint);
    void follow(const QWebEngineLoadingInfo& info);
    void dismiss_if_gone();
    // The question's page has gone: none for every waiting connection, and nothing kept.
    void dismiss();

    // The open question: its service and the engine's requests that wait for the answer.
    struct Question {
        std::string host;
        int port = 0;
        std::string text;
        std::vector<QWebEngineClientCertificateSelection> waiting;
    };

    QWidget& window_;
    WebPage& page_;
    ClientCertificateChoices choices_;
    std::optional<Question> question_;
    QPointer<ClientCertificateDialog> dialog_;
    // The document committed when the dialog's question came.
    std::uint64_t asked_in_ = 0;
};

void attach_client_certificates(QWidget& window, WebPage& page);

}  // namespace shell::network_auth
