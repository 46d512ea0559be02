// Helpers shared by the URL tests: loading the web-platform-tests data and turning its
// JavaScript strings into the UTF-8 the library takes.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <QStringDecoder>

#include <string>

namespace url_test {

inline QJsonArray load_wpt_array(const QString& file_name) {
    QFile file(QStringLiteral(URL_TEST_DATA_DIR "/") + file_name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot open %s", qPrintable(file.fileName()));
    return QJsonDocument::fromJson(file.readAll()).array();
}

// UTF-16 to UTF-8 as a browser converts a string for the URL parser: unpaired
// surrogates become U+FFFD.
inline std::string to_utf8(const QString& text) {
    QString cleaned;
    cleaned.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cleaned.append(c);
            cleaned.append(text[++i]);
        } else if (c.isSurrogate()) {
            cleaned.append(QChar(QChar::ReplacementCharacter));
        } else {
            cleaned.append(c);
        }
    }
    return cleaned.toStdString();
}

// UTF-8 to QString keeping a leading BOM, which QString::fromUtf8 would drop.
inline QString from_utf8(const std::string& text) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

// A readable row name: control characters shown as \xNN.
inline QByteArray row_name(qsizetype index, const QString& input) {
    QByteArray name = QByteArray::number(index) + ": ";
    for (const char c : input.toUtf8()) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            name += "\\x" + QByteArray::number(static_cast<unsigned char>(c), 16);
        } else {
            name += c;
        }
    }
    return name;
}

}  // namespace url_test
