#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shell::spelling {

// The locale variables that name the user's languages; an empty one is unset.
struct LocaleVariables {
    std::string language;  // LANGUAGE: a list such as "de:en_GB"
    std::string lc_all;
    std::string lc_messages;
    std::string lang;
};

// The user's languages, most wanted first, as locale names without codeset or modifier ("de",
// "en_GB", "pt_BR"). LANGUAGE comes first, then the locale of messages (LC_ALL, LC_MESSAGES or
// LANG, the first set); as for translations, LANGUAGE counts only where that locale is not C or
// POSIX.
std::vector<std::string> user_locales(const LocaleVariables& variables);

// Of the dictionaries at hand (Hunspell names such as "en_US", "de_DE"), those for `locales`, in
// their order: the dictionary of that name, else the language's own country ("de_DE" for "de",
// "fr_FR" for "fr_CA"), else the first other one of the language. "en_US" when none matches.
std::vector<std::string> choose_dictionaries(const std::vector<std::string>& locales,
                                             const std::vector<std::string>& available);

// The engine's name of a Hunspell dictionary ("en_US" -> "en-US"), which is also the name of its
// converted file, and back.
std::string engine_language(std::string_view dictionary);
std::string hunspell_name(std::string_view engine_language);

}  // namespace shell::spelling
