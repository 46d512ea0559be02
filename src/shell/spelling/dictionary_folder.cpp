#include "shell/spelling/dictionary_folder.h"

#include <algorithm>

namespace shell::spelling {

DictionaryChoice choose_dictionary_folder(const DictionaryPlaces& places) {
    DictionaryChoice choice;
    if (places.from_environment) {
        if (!places.from_environment->dictionaries.empty()) {
            choice.given = places.from_environment;
            return choice;
        }
        choice.note = "[spelling] QTWEBENGINE_DICTIONARIES_PATH (" + places.from_environment->path +
                      ") holds no dictionaries; the installed Hunspell dictionaries are used";
    }
    for (const DictionaryFolder& folder : places.engine_folders) {
        if (!folder.dictionaries.empty()) {
            choice.given = folder;
            return choice;
        }
    }
    return choice;
}

bool needs_conversion(const ConversionTimes& times) {
    if (!times.converted) {
        return true;
    }
    const long long newest =
        std::max({times.dictionary, times.affixes, times.user_words.value_or(times.dictionary)});
    return *times.converted < newest;
}

}  // namespace shell::spelling
