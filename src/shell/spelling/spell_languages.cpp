#include "shell/spelling/spell_languages.h"

#include <algorithm>
#include <cctype>

namespace shell::spelling {

namespace {

// "pt_BR.UTF-8" -> "pt_BR", "sr_RS@latin" -> "sr_RS".
std::string without_codeset(std::string_view locale) {
    return std::string(locale.substr(0, locale.find_first_of(".@")));
}

bool is_c_locale(std::string_view locale) {
    const std::string name = without_codeset(locale);
    return name.empty() || name == "C" || name == "POSIX";
}

std::string language_of(std::string_view name) {
    return std::string(name.substr(0, name.find('_')));
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The dictionary for one locale, or an empty string.
std::string dictionary_for(const std::string& locale, const std::vector<std::string>& available) {
    if (contains(available, locale)) {
        return locale;
    }
    const std::string language = language_of(locale);
    const std::string own_country = language + "_" + upper(language);
    if (contains(available, own_country)) {
        return own_country;
    }
    if (contains(available, language)) {
        return language;
    }
    std::vector<std::string> others;
    for (const std::string& name : available) {
        if (language_of(name) == language) {
            others.push_back(name);
        }
    }
    return others.empty() ? std::string() : *std::min_element(others.begin(), others.end());
}

}  // namespace

std::vector<std::string> user_locales(const LocaleVariables& variables) {
    std::string messages = variables.lang;
    if (!variables.lc_messages.empty()) {
        messages = variables.lc_messages;
    }
    if (!variables.lc_all.empty()) {
        messages = variables.lc_all;
    }
    std::vector<std::string> locales;
    auto add = [&locales](std::string_view locale) {
        if (!is_c_locale(locale) && !contains(locales, without_codeset(locale))) {
            locales.push_back(without_codeset(locale));
        }
    };
    if (is_c_locale(messages)) {
        return locales;
    }
    std::string_view list = variables.language;
    while (!list.empty()) {
        const size_t colon = list.find(':');
        add(list.substr(0, colon));
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    add(messages);
    return locales;
}

std::vector<std::string> choose_dictionaries(const std::vector<std::string>& locales,
                                             const std::vector<std::string>& available) {
    std::vector<std::string> chosen;
    for (const std::string& locale : locales) {
        const std::string dictionary = dictionary_for(locale, available);
        if (!dictionary.empty() && !contains(chosen, dictionary)) {
            chosen.push_back(dictionary);
        }
    }
    if (chosen.empty() && contains(available, "en_US")) {
        chosen.push_back("en_US");
    }
    return chosen;
}

std::string engine_language(std::string_view dictionary) {
    std::string name(dictionary);
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

std::string hunspell_name(std::string_view engine_language) {
    std::string name(engine_language);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

}  // namespace shell::spelling
