#pragma once

#include <QByteArray>
#include <QWebEngineUrlSchemeHandler>

namespace shell::assets {

// The shell's own origin for built-in assets, answered from memory.
inline constexpr char kAssetScheme[] = "meetapp";
inline constexpr char kAssetHost[] = "localhost";

// Must run before the GUI application object is created.
void register_asset_scheme();

// "meetapp://localhost", the origin of every built-in asset.
QByteArray asset_origin();

class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
  public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace shell::assets
