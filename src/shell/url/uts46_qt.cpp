// UTS #46 processing through Qt's IDNA implementation.

#include <QString>
#include <QUrl>

#include "shell/url/idna.h"

namespace url::detail {

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
    const QString input = QString::fromUtf8(domain.data(), static_cast<qsizetype>(domain.size()));
    const QByteArray ace = QUrl::toAce(input, QUrl::IgnoreIDNWhitelist);
    if (ace.isEmpty())
        return std::nullopt;
    return std::string(ace.constData(), static_cast<std::size_t>(ace.size()));
}

}  // namespace url::detail
