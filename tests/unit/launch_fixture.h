#pragma once

// What the tests of launched programs share: scripts that play a launched program, the
// argument lists they are given, and reading back what they recorded.

#include <QFile>
#include <QMetaType>
#include <QString>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <string>
#include <vector>

using Arguments = std::vector<std::string>;
Q_DECLARE_METATYPE(Arguments)

namespace launch_fixture {

// An executable shell script `name` in `dir` running `body`; its path, or empty on failure.
inline QString write_script(const QTemporaryDir& dir, const QString& name, const QString& body) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    file.write(("#!/bin/sh\n" + body).toUtf8());
    file.close();
    ::chmod(path.toLocal8Bit().constData(), 0755);
    return path;
}

// The whole text of a file a script wrote, or empty.
inline QString read_text(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace launch_fixture
