#include "shell/assets/asset_scheme.h"

#include <QBuffer>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "shell/assets/asset_lookup.h"

namespace shell::assets {

void register_asset_scheme() {
    QWebEngineUrlScheme scheme(kAssetScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // A secure context, so pages of the asset origin get the same web APIs as https pages.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QByteArray asset_origin() {
    return QByteArray(kAssetScheme) + "://" + kAssetHost;
}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    if (job->requestMethod() != "GET" && job->requestMethod() != "HEAD") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QByteArray path = job->requestUrl().path(QUrl::FullyEncoded).toUtf8();
    const Asset* asset = lookup(std::string_view(path.constData(), path.size()), builtin_assets());
    if (asset == nullptr) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* body = new QBuffer(job);
    body->setData(QByteArray::fromRawData(reinterpret_cast<const char*>(asset->bytes.data()),
                                          static_cast<qsizetype>(asset->bytes.size())));
    body->open(QIODevice::ReadOnly);
    job->reply(QByteArray(asset->mime_type.data(), asset->mime_type.size()), body);
}

}  // namespace shell::assets
