#include "shell/spelling/spell_check.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWebEngineProfile>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/spelling/dictionary_conversion.h"
#include "shell/spelling/dictionary_folder.h"
#include "shell/spelling/spell_languages.h"
#include "shell/spelling/user_words.h"

namespace shell::spelling {

namespace {

constexpr char kPathVariable[] = "QTWEBENGINE_DICTIONARIES_PATH";
// Where Debian's hunspell-* packages put their dictionaries.
constexpr char kHunspellFolder[] = "/usr/share/hunspell";

void note(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

QString own_folder() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/dictionaries");
}

QString user_words_path() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/added-words.txt");
}

// The names of the files of `folder` ending in `suffix`, without it.
std::vector<std::string> names_in(const QString& folder, const QString& suffix) {
    std::vector<std::string> names;
    const QStringList files = QDir(folder).entryList({QLatin1Char('*') + suffix}, QDir::Files);
    for (const QString& file : files) {
        names.push_back(file.chopped(suffix.size()).toStdString());
    }
    return names;
}

DictionaryFolder converted_folder(const QString& path) {
    return {path.toStdString(), names_in(path, QStringLiteral(".bdic"))};
}

DictionaryPlaces dictionary_places() {
    DictionaryPlaces places;
    if (qEnvironmentVariableIsSet(kPathVariable)) {
        places.from_environment = converted_folder(qEnvironmentVariable(kPathVariable));
    }
    const QString name = QStringLiteral("/qtwebengine_dictionaries");
    places.engine_folders.push_back(
        converted_folder(QCoreApplication::applicationDirPath() + name));
    // Qt's own folders, where an installation may keep dictionaries.
    places.engine_folders.push_back(
        converted_folder(QLibraryInfo::path(QLibraryInfo::DataPath) + name));
    places.engine_folders.push_back(
        converted_folder(QLibraryInfo::path(QLibraryInfo::PrefixPath) + name));
    return places;
}

std::vector<std::string> wanted_dictionaries(const std::vector<std::string>& available) {
    const LocaleVariables variables{qEnvironmentVariable("LANGUAGE").toStdString(),
                                    qEnvironmentVariable("LC_ALL").toStdString(),
                                    qEnvironmentVariable("LC_MESSAGES").toStdString(),
                                    qEnvironmentVariable("LANG").toStdString()};
    return choose_dictionaries(user_locales(variables), available);
}

std::optional<long long> modified(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return std::nullopt;
    }
    return info.lastModified().toMSecsSinceEpoch();
}

// The dictionaries for the user's languages, converted into the program's own folder where they
// are missing or out of date; the engine names of those at hand.
QStringList convert_installed() {
    const QString folder = own_folder();
    QDir().mkpath(folder);
    QStringList languages;
    for (const std::string& name : wanted_dictionaries(names_in(kHunspellFolder, ".dic"))) {
        const QString hunspell = QString::fromStdString(name);
        const QString language = QString::fromStdString(engine_language(name));
        const QString target = folder + QLatin1Char('/') + language + QStringLiteral(".bdic");
        const QString source = QLatin1String(kHunspellFolder) + QLatin1Char('/') + hunspell;
        const ConversionTimes times{
            modified(target), modified(source + QStringLiteral(".dic")).value_or(0),
            modified(source + QStringLiteral(".aff")).value_or(0), modified(user_words_path())};
        if (!needs_conversion(times) || convert_dictionary(source, user_words_path(), target)) {
            languages.append(language);
        }
    }
    return languages;
}

}  // namespace

SpellCheck prepare_spell_check() {
    const DictionaryChoice choice = choose_dictionary_folder(dictionary_places());
    if (!choice.note.empty()) {
        note(choice.note);
    }
    SpellCheck spell_check;
    if (choice.given) {
        std::vector<std::string> available;
        for (const std::string& language : choice.given->dictionaries) {
            available.push_back(hunspell_name(language));
        }
        for (const std::string& name : wanted_dictionaries(available)) {
            spell_check.languages.append(QString::fromStdString(engine_language(name)));
        }
        qputenv(kPathVariable, QByteArray::fromStdString(choice.given->path));
    } else {
        spell_check.languages = convert_installed();
        qputenv(kPathVariable, QFile::encodeName(own_folder()));
    }
    if (spell_check.languages.isEmpty()) {
        note("[spelling] no dictionary for the user's languages; spell check is off");
    }
    return spell_check;
}

void enable_spell_check(QWebEngineProfile& profile, const SpellCheck& spell_check) {
    if (spell_check.languages.isEmpty()) {
        return;
    }
    profile.setSpellCheckLanguages(spell_check.languages);
    profile.setSpellCheckEnabled(true);
}

bool add_user_word(const QString& word) {
    QFile current(user_words_path());
    QByteArray words;
    if (current.open(QIODevice::ReadOnly)) {
        words = current.readAll();
        current.close();
    }
    const std::optional<std::string> updated =
        with_added_word(words.toStdString(), word.toStdString());
    if (!updated) {
        return false;
    }
    QDir().mkpath(QFileInfo(user_words_path()).path());
    QSaveFile file(user_words_path());
    if (!file.open(QIODevice::WriteOnly)) {
        note("[spelling] cannot write " + user_words_path().toStdString());
        return false;
    }
    file.write(QByteArray::fromStdString(*updated));
    return file.commit();
}

bool user_words_apply() {
    return QDir(qEnvironmentVariable(kPathVariable)) == QDir(own_folder());
}

}  // namespace shell::spelling
