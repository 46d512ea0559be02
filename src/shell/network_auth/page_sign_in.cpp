#include "shell/network_auth/page_sign_in.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include "shell/network_auth/sign_in_dialog.h"
#include "shell/network_auth/sign_in_run.h"
#include "shell/network_auth/sign_in_text.h"
#include "shell/network_auth/window_question.h"
#include "shell/window/web_page.h"

namespace shell::network_auth {

namespace {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

std::string origin_of(const QUrl& url) {
    return url
        .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                  QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded)
        .toStdString();
}

// Who asks, for standard error: never the user name or the password.
std::string asker(const Challenge& challenge) {
    return challenge.challenger == Challenger::Proxy ? "the proxy " + proxy_label(challenge)
                                                     : challenge.origin;
}

}  // namespace

PageSignIn::PageSignIn(QWidget& window, WebPage& page, QString product_name)
    : QObject(&page),
      window_(window),
      page_(page),
      product_name_(std::move(product_name)),
      run_(SignInRun::of_program(product_name_)) {
    connect(&page_, &QWebEnginePage::proxyAuthenticationRequired, this, &PageSignIn::proxy_asks);
    connect(&page_, &QWebEnginePage::authenticationRequired, this, &PageSignIn::site_asks);
    connect(&page_, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) {
                // The program's own pages are no load of the user's.
                const bool own = info.url().scheme() == QLatin1String("data");
                if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus && !own) {
                    run_.policy.load_started();
                    proxy_page_loading_ = false;
                } else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && own &&
                           proxy_page_loading_) {
                    proxy_page_loading_ = false;
                    std::fprintf(stderr,
                                 "[sign-in] the proxy's sign-in page is shown; its Retry loads "
                                 "%s\n",
                                 retry_origin_.c_str());
                }
            });
}

void PageSignIn::proxy_asks(const QUrl& url, QAuthenticator* authenticator,
                            const QString& proxy_host) {
    Challenge challenge;
    challenge.challenger = Challenger::Proxy;
    challenge.host = proxy_host.toStdString();
    challenge.port = proxy_port(challenge.host, url.scheme().toStdString(), environment);
    challenge.realm = authenticator->realm().toStdString();
    answer(challenge, url, *authenticator);
}

void PageSignIn::site_asks(const QUrl& url, QAuthenticator* authenticator) {
    Challenge challenge;
    challenge.challenger = Challenger::Site;
    challenge.origin = origin_of(url);
    challenge.realm = authenticator->realm().toStdString();
    answer(challenge, url, *authenticator);
}

void PageSignIn::answer(const Challenge& challenge, const QUrl& url,
                        QAuthenticator& authenticator) {
    const std::string key = credential_key(challenge);
    const bool proxy = challenge.challenger == Challenger::Proxy;
    if (proxy && run_.policy.needs_lookup(key)) {
        const auto stored = run_.store.read(key);
        if (stored) {
            run_.remembered.insert(key);
        }
        run_.policy.looked_up(key, stored);
    }
    const Decision decision = run_.policy.challenged(key);
    std::optional<Credential> credential;
    switch (decision.reply) {
        case Reply::Give:
            std::fprintf(stderr, "[sign-in] %s asks for a sign-in; answering with the %s one\n",
                         asker(challenge).c_str(),
                         run_.remembered.contains(key) ? "remembered" : "run's");
            credential = decision.credential;
            break;
        case Reply::Refuse:
            std::fprintf(stderr, "[sign-in] %s asks for a sign-in again; not asking after Cancel\n",
                         asker(challenge).c_str());
            break;
        case Reply::Join: {
            QEventLoop loop;
            const QString waited = QString::fromStdString(key);
            connect(&run_, &SignInRun::question_ended, &loop, [&](const QString& ended) {
                if (ended == waited) {
                    loop.quit();
                }
            });
            loop.exec();
            credential = run_.last_answer(key);
            break;
        }
        case Reply::Ask: {
            std::fprintf(stderr, "[sign-in] %s asks for a sign-in%s; asking the user\n",
                         asker(challenge).c_str(),
                         decision.rejected ? " again: the last answer was not accepted" : "");
            const std::string user = decision.credential ? decision.credential->user : "";
            QuestionEnd end = QuestionEnd::Withdrawn;
            credential = ask_user(challenge, key, user, decision.rejected, end);
            if (end == QuestionEnd::Cancelled && proxy) {
                show_proxy_page(challenge, url);
            }
            break;
        }
    }
    if (credential) {
        authenticator.setUser(QString::fromStdString(credential->user));
        authenticator.setPassword(QString::fromStdString(credential->password));
    } else {
        // Only a null authenticator cancels: one left as it came (it carries the realm) sends
        // an empty user name and password, which the server refuses, and the engine asks again
        // until it gives up with ERR_TOO_MANY_RETRIES.
        authenticator = QAuthenticator();
    }
}

std::optional<Credential> PageSignIn::ask_user(const Challenge& challenge, const std::string& key,
                                               const std::string& user, bool rejected,
                                               QuestionEnd& end) {
    auto* dialog = new SignInDialog(window_, sign_in_text(challenge, rejected), user);
    dialog->set_remember(run_.remembered.contains(key));
    std::optional<Credential> answer;
    bool remember = false;
    end = ask_in_window(*dialog, page_, [&](QuestionEnd how) {
        // Within the dialog's closing: a request waiting for this answer in a nested loop
        // gets it there.
        if (how == QuestionEnd::Accepted) {
            answer = dialog->credential();
            remember = dialog->remember();
            run_.policy.answered(key, answer);
        } else if (how == QuestionEnd::Cancelled) {
            run_.policy.answered(key, std::nullopt);
        } else {
            run_.policy.withdrawn(key);
        }
        run_.end_question(key, answer);
    });
    dialog->deleteLater();
    if (end == QuestionEnd::Withdrawn) {
        std::fprintf(stderr, "[sign-in] the question for %s went with its page\n",
                     asker(challenge).c_str());
    } else if (!answer) {
        std::fprintf(stderr, "[sign-in] the user cancelled the sign-in to %s\n",
                     asker(challenge).c_str());
    }
    if (answer && challenge.challenger == Challenger::Proxy) {
        if (remember) {
            run_.store.write(key, *answer);
            run_.remembered.insert(key);
        } else if (run_.remembered.erase(key) > 0) {
            run_.store.remove(key);
        }
    }
    return answer;
}

void PageSignIn::show_proxy_page(const Challenge& challenge, const QUrl& url) {
    // The page waiting for the proxy is the navigation, when one is pending; else the
    // document shown.
    const QUrl address = page_.document().navigation_pending() ? url : page_.url();
    const QString html = QString::fromStdString(
        proxy_sign_in_page(product_name_.toStdString(), proxy_label(challenge),
                           address.toString(QUrl::FullyEncoded).toStdString()));
    // After the engine has its answer: the cancelled request ends first.
    retry_origin_ = origin_of(address);
    QMetaObject::invokeMethod(
        this,
        [this, html] {
            proxy_page_loading_ = true;
            page_.setHtml(html);
        },
        Qt::QueuedConnection);
}

}  // namespace shell::network_auth
