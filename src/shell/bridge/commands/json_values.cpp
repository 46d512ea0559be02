#include "shell/bridge/commands/json_values.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace shell::bridge {

QJsonObject payload_object(const std::string& payload_json) {
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(payload_json));
    return document.isObject() ? document.object() : QJsonObject{};
}

std::string json_text(const QJsonValue& value) {
    // QJsonDocument holds only arrays and objects: wrap the value and cut the brackets off.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2).toStdString();
}

Result<QString> text_field(const QJsonObject& payload, const char* name) {
    const QJsonValue value = payload.value(QLatin1String(name));
    if (!value.isString()) {
        return failure(std::string("\"") + name + "\" must be a text");
    }
    return value.toString();
}

Result<QStringList> text_list(const QJsonObject& payload, const char* name) {
    const QJsonValue value = payload.value(QLatin1String(name));
    if (!value.isArray()) {
        return failure(std::string("\"") + name + "\" must be a list of texts");
    }
    QStringList texts;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString()) {
            return failure(std::string("\"") + name + "\" must be a list of texts");
        }
        texts.append(item.toString());
    }
    return texts;
}

QJsonObject point(QPoint p) {
    return QJsonObject{{"x", p.x()}, {"y", p.y()}};
}

QJsonObject size(QSize s) {
    return QJsonObject{{"width", s.width()}, {"height", s.height()}};
}

}  // namespace shell::bridge
