#pragma once

#include <QObject>
#include <QString>

#include <optional>
#include <string>

#include "shell/network_auth/credential_key.h"
#include "shell/network_auth/window_question.h"

class QAuthenticator;
class QUrl;
class QWidget;

namespace shell {

class WebPage;

namespace network_auth {

struct Challenge;
class SignInRun;

// Answers the engine's sign-in requests for one window's page: a proxy's (407) and a site's
// (401, of any origin), from what this run or the keyring knows, or else by asking the user
// in the window. Cancel at the proxy's question shows the program's own page with Retry.
class PageSignIn : public QObject {
    Q_OBJECT
  public:
    PageSignIn(QWidget& window, WebPage& page, QString product_name);

  private:
    void proxy_asks(const QUrl& url, QAuthenticator* authenticator, const QString& proxy_host);
    void site_asks(const QUrl& url, QAuthenticator* authenticator);
    void answer(const Challenge& challenge, const QUrl& url, QAuthenticator& authenticator);
    std::optional<Credential> ask_user(const Challenge& challenge, const std::string& key,
                                       const std::string& user, bool rejected, QuestionEnd& end);
    void show_proxy_page(const Challenge& challenge, const QUrl& url);

    QWidget& window_;
    WebPage& page_;
    QString product_name_;
    SignInRun& run_;
    // The program's page after Cancel is loading; Retry loads this origin's address.
    bool proxy_page_loading_ = false;
    std::string retry_origin_;
};

}  // namespace network_auth
}  // namespace shell
