#pragma once

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineProfile;
class QWebEngineUrlRequestJob;

namespace shell::screencast {

// The program's own scheme between a page and its screen share: each window's page has its
// own host, a key made for it, and only that page's share answers there.
inline constexpr char kShareScheme[] = "solvarinde-screen";

// Must run before the GUI application object is created.
void register_share_scheme();

// Serves one page's requests.
class ShareEndpoint {
  public:
    virtual ~ShareEndpoint() = default;
    virtual void serve(QWebEngineUrlRequestJob* job) = 0;
};

class ShareSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
  public:
    // The profile's handler, installed at its first use.
    static ShareSchemeHandler& of(QWebEngineProfile& profile);

    void add(const QString& key, ShareEndpoint* endpoint);
    void remove(const QString& key);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

  private:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    QHash<QString, ShareEndpoint*> endpoints_;
};

}  // namespace shell::screencast
