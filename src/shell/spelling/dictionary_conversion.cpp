#include "shell/spelling/dictionary_conversion.h"

#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace shell::spelling {

namespace {

void note(const QString& line) {
    std::fprintf(stderr, "[spelling] %s\n", line.toLocal8Bit().constData());
}

}  // namespace

bool convert_dictionary(const QString& source, const QString& extra_words, const QString& target) {
    const QString name = QFileInfo(source).fileName();
    const QString converter = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) +
                              QStringLiteral("/qwebengine_convert_dict");
    // The converter takes the affixes and the added words from beside the dictionary: the three
    // meet in a folder of their own.
    QTemporaryDir work;
    if (!work.isValid()) {
        note(QStringLiteral("no folder to convert %1 in").arg(name));
        return false;
    }
    const QString copy = work.filePath(name);
    if (!QFile::link(source + QStringLiteral(".dic"), copy + QStringLiteral(".dic")) ||
        !QFile::link(source + QStringLiteral(".aff"), copy + QStringLiteral(".aff")) ||
        (QFile::exists(extra_words) &&
         !QFile::copy(extra_words, copy + QStringLiteral(".dic_delta")))) {
        note(QStringLiteral("cannot prepare %1 for conversion").arg(name));
        return false;
    }
    // Written beside the target and renamed: the engine never reads half a dictionary.
    const QString partial = target + QStringLiteral(".partial");
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(converter, {copy + QStringLiteral(".dic"), partial});
    const bool finished = process.waitForFinished(60000);
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString reason = process.error() == QProcess::FailedToStart
                                   ? QStringLiteral("%1 could not be started").arg(converter)
                                   : QStringLiteral("%1 failed").arg(converter);
        note(QStringLiteral("%1 not converted: %2").arg(name, reason));
        QFile::remove(partial);
        return false;
    }
    QFile::remove(target);
    return QFile::rename(partial, target);
}

}  // namespace shell::spelling
