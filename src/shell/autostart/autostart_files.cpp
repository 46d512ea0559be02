#include "shell/autostart/autostart_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace shell::autostart {

namespace {

constexpr auto kFolder = "autostart";

// An absent file is no error; one that cannot be read is.
Result<std::optional<std::string>> read_if_present(const QString& path) {
    QFile file(path);
    if (!file.exists()) {
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return failure("cannot read " + path.toStdString() + ": " +
                       file.errorString().toStdString());
    }
    return file.readAll().toStdString();
}

}  // namespace

AutostartFiles::AutostartFiles(QString application_id, EntryFields fields)
    : file_name_(std::move(application_id) + QStringLiteral(".desktop")),
      fields_(std::move(fields)) {}

QString AutostartFiles::user_file_path() const {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + QLatin1String(kFolder) + QLatin1Char('/') + file_name_;
}

Result<AutostartFiles::Files> AutostartFiles::read_files() const {
    Files files;
    auto user = read_if_present(user_file_path());
    if (!user) {
        return failure(user.error());
    }
    files.user = std::move(*user);
    // The user's folder first, then $XDG_CONFIG_DIRS in order; the first file found counts.
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    if (!folders.isEmpty()) {
        folders.removeFirst();
    }
    for (const QString& folder : folders) {
        auto system = read_if_present(folder + QLatin1Char('/') + QLatin1String(kFolder) +
                                      QLatin1Char('/') + file_name_);
        if (!system) {
            return failure(system.error());
        }
        if (*system) {
            files.system = std::move(*system);
            break;
        }
    }
    return files;
}

Result<bool> AutostartFiles::enabled() {
    auto files = read_files();
    if (!files) {
        return failure(files.error());
    }
    return starts_at_login(files->user, files->system);
}

Result<> AutostartFiles::set_enabled(bool on) {
    auto files = read_files();
    if (!files) {
        return failure(files.error());
    }
    const QString path = user_file_path();
    const Change change = change_for(on, files->system);
    if (change == Change::Remove) {
        if (files->user && !QFile::remove(path)) {
            return failure("cannot remove " + path.toStdString());
        }
        return {};
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return failure("cannot create the folder of " + path.toStdString());
    }
    const std::string text = entry_text(fields_, change == Change::WriteHidden);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit()) {
        return failure("cannot write " + path.toStdString() + ": " +
                       file.errorString().toStdString());
    }
    return {};
}

}  // namespace shell::autostart
