#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <string>

#include "shell/api/result.h"

namespace shell::bridge {

// The payload a page sent, as an object; anything else reads as an empty object.
QJsonObject payload_object(const std::string& payload_json);

// The JSON text of any value, a bare string or number included.
std::string json_text(const QJsonValue& value);

// A payload field that must be a text, or a list of texts; the error names the field.
Result<QString> text_field(const QJsonObject& payload, const char* name);
Result<QStringList> text_list(const QJsonObject& payload, const char* name);

// Positions and sizes as the page API answers them.
QJsonObject point(QPoint p);
QJsonObject size(QSize s);

}  // namespace shell::bridge
