#include <QtTest>

#include <optional>
#include <string>
#include <vector>

#include "shell/spelling/dictionary_folder.h"
#include "shell/spelling/spell_languages.h"
#include "shell/spelling/user_words.h"

using shell::spelling::ConversionTimes;
using shell::spelling::DictionaryFolder;
using shell::spelling::DictionaryPlaces;
using shell::spelling::LocaleVariables;
using Names = std::vector<std::string>;

Q_DECLARE_METATYPE(LocaleVariables)
Q_DECLARE_METATYPE(Names)
Q_DECLARE_METATYPE(DictionaryPlaces)
Q_DECLARE_METATYPE(ConversionTimes)
Q_DECLARE_METATYPE(std::optional<std::string>)

namespace {

// What Debian's hunspell-* packages install, for a machine with several languages.
const Names kInstalled = {"de_AT", "de_CH", "de_DE", "en_GB", "en_US",
                          "fr_BE", "fr_FR", "pt_BR", "pt_PT"};

}  // namespace

class SpellingTest : public QObject {
    Q_OBJECT
  private slots:
    void chooses_the_users_dictionaries_data() {
        QTest::addColumn<LocaleVariables>("variables");
        QTest::addColumn<Names>("available");
        QTest::addColumn<Names>("expected");

        QTest::newRow("LANG with codeset")
            << LocaleVariables{"", "", "", "pt_BR.UTF-8"} << kInstalled << Names{"pt_BR"};
        QTest::newRow("LANGUAGE list, then LANG")
            << LocaleVariables{"de:en_GB", "", "", "fr_FR.UTF-8"} << kInstalled
            << Names{"de_DE", "en_GB", "fr_FR"};
        QTest::newRow("a language alone takes its own country")
            << LocaleVariables{"pt:fr", "", "", "de_CH.UTF-8"} << kInstalled
            << Names{"pt_PT", "fr_FR", "de_CH"};
        QTest::newRow("a country without a dictionary takes another of the language")
            << LocaleVariables{"", "", "", "fr_CA.UTF-8"} << kInstalled << Names{"fr_FR"};
        QTest::newRow("nor the language's own country: the first of the language")
            << LocaleVariables{"", "", "", "de_LU.UTF-8"} << Names{"de_CH", "de_AT", "en_US"}
            << Names{"de_AT"};
        QTest::newRow("LC_ALL before LC_MESSAGES before LANG")
            << LocaleVariables{"", "en_GB.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"} << kInstalled
            << Names{"en_GB"};
        QTest::newRow("LC_MESSAGES before LANG")
            << LocaleVariables{"", "", "de_DE.UTF-8", "fr_FR.UTF-8"} << kInstalled
            << Names{"de_DE"};
        QTest::newRow("modifier and repeats dropped")
            << LocaleVariables{"de_DE@euro:de:de_DE", "", "", "de_DE.UTF-8"} << kInstalled
            << Names{"de_DE"};
        // As for translations, LANGUAGE does not count under the C locale.
        QTest::newRow("C ignores LANGUAGE: en_US")
            << LocaleVariables{"de", "", "", "C.UTF-8"} << kInstalled << Names{"en_US"};
        QTest::newRow("POSIX: en_US")
            << LocaleVariables{"", "POSIX", "", "de_DE.UTF-8"} << kInstalled << Names{"en_US"};
        QTest::newRow("nothing set: en_US") << LocaleVariables{} << kInstalled << Names{"en_US"};
        QTest::newRow("no dictionary of the language: en_US")
            << LocaleVariables{"", "", "", "ja_JP.UTF-8"} << kInstalled << Names{"en_US"};
        QTest::newRow("nothing matches and no en_US: none")
            << LocaleVariables{"", "", "", "ja_JP.UTF-8"} << Names{"de_DE"} << Names{};
        QTest::newRow("nothing installed")
            << LocaleVariables{"", "", "", "en_US.UTF-8"} << Names{} << Names{};
    }
    void chooses_the_users_dictionaries() {
        QFETCH(LocaleVariables, variables);
        QFETCH(Names, available);
        QFETCH(Names, expected);
        QCOMPARE(shell::spelling::choose_dictionaries(shell::spelling::user_locales(variables),
                                                      available),
                 expected);
    }

    void names_dictionaries_for_the_engine() {
        QCOMPARE(shell::spelling::engine_language("pt_BR"), std::string("pt-BR"));
        QCOMPARE(shell::spelling::hunspell_name("pt-BR"), std::string("pt_BR"));
    }

    void chooses_the_dictionary_folder_data() {
        QTest::addColumn<DictionaryPlaces>("places");
        QTest::addColumn<QString>("given");  // empty: convert the installed ones
        QTest::addColumn<bool>("noted");

        const DictionaryFolder empty{"/usr/share/hunspell-bdic", {}};
        const DictionaryFolder users{"/home/u/dicts", {"en-GB"}};
        const DictionaryFolder next_to_program{"/opt/app/qtwebengine_dictionaries", {"de-DE"}};
        const DictionaryFolder qt_data{"/usr/share/qt6/qtwebengine_dictionaries", {"fr-FR"}};
        const DictionaryFolder none_here{"/opt/app/qtwebengine_dictionaries", {}};

        QTest::newRow("nothing anywhere: convert")
            << DictionaryPlaces{{}, {none_here}} << "" << false;
        QTest::newRow("a folder set and filled is used")
            << DictionaryPlaces{users, {next_to_program}} << "/home/u/dicts" << false;
        QTest::newRow("an empty folder set counts as none, with a note")
            << DictionaryPlaces{empty, {none_here}} << "" << true;
        QTest::newRow("an empty folder set, the engine's own filled")
            << DictionaryPlaces{empty, {none_here, qt_data}}
            << "/usr/share/qt6/qtwebengine_dictionaries" << true;
        QTest::newRow("the engine's folders in order")
            << DictionaryPlaces{{}, {next_to_program, qt_data}}
            << "/opt/app/qtwebengine_dictionaries" << false;
    }
    void chooses_the_dictionary_folder() {
        QFETCH(DictionaryPlaces, places);
        QFETCH(QString, given);
        QFETCH(bool, noted);
        const auto choice = shell::spelling::choose_dictionary_folder(places);
        QCOMPARE(choice.given ? QString::fromStdString(choice.given->path) : QString(), given);
        QCOMPARE(!choice.note.empty(), noted);
        if (noted) {
            QVERIFY(choice.note.starts_with("[spelling] "));
            QVERIFY(choice.note.find(places.from_environment->path) != std::string::npos);
        }
    }

    void converts_when_out_of_date_data() {
        QTest::addColumn<ConversionTimes>("times");
        QTest::addColumn<bool>("expected");

        QTest::newRow("never converted")
            << ConversionTimes{std::nullopt, 10, 10, std::nullopt} << true;
        QTest::newRow("up to date") << ConversionTimes{20, 10, 10, std::nullopt} << false;
        QTest::newRow("same second") << ConversionTimes{10, 10, 10, 10} << false;
        QTest::newRow("dictionary updated") << ConversionTimes{20, 30, 10, std::nullopt} << true;
        QTest::newRow("affixes updated") << ConversionTimes{20, 10, 30, std::nullopt} << true;
        QTest::newRow("a word added since") << ConversionTimes{20, 10, 10, 25} << true;
        QTest::newRow("words older than the conversion")
            << ConversionTimes{20, 10, 10, 15} << false;
    }
    void converts_when_out_of_date() {
        QFETCH(ConversionTimes, times);
        QFETCH(bool, expected);
        QCOMPARE(shell::spelling::needs_conversion(times), expected);
    }

    void adds_a_word_data() {
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("word");
        QTest::addColumn<std::optional<std::string>>("expected");

        QTest::newRow("to no list") << ""
                                    << "Solvarinde" << std::optional<std::string>("Solvarinde\n");
        QTest::newRow("at the end") << "one\ntwo\n"
                                    << "three" << std::optional<std::string>("one\ntwo\nthree\n");
        QTest::newRow("after a last line without its end")
            << "one"
            << "two" << std::optional<std::string>("one\ntwo\n");
        QTest::newRow("non-ASCII") << ""
                                   << "Grüße" << std::optional<std::string>("Grüße\n");
        QTest::newRow("there already") << "one\ntwo\n"
                                       << "two" << std::optional<std::string>();
        QTest::newRow("there already, CRLF") << "one\r\ntwo\r\n"
                                             << "one" << std::optional<std::string>();
        QTest::newRow("a prefix of a word is another word")
            << "ones\n"
            << "one" << std::optional<std::string>("ones\none\n");
        QTest::newRow("empty") << "one\n"
                               << "" << std::optional<std::string>();
        QTest::newRow("two words") << ""
                                   << "two words" << std::optional<std::string>();
        QTest::newRow("a line break") << ""
                                      << "one\ntwo" << std::optional<std::string>();
        QTest::newRow("affix flags") << ""
                                     << "word/S" << std::optional<std::string>();
    }
    void adds_a_word() {
        QFETCH(QString, words);
        QFETCH(QString, word);
        QFETCH(std::optional<std::string>, expected);
        QCOMPARE(shell::spelling::with_added_word(words.toStdString(), word.toStdString()),
                 expected);
    }
};

QTEST_APPLESS_MAIN(SpellingTest)
#include "test_spelling.moc"
