#pragma once

#include <optional>
#include <string>
#include <vector>

namespace shell::spelling {

// A folder the engine may read converted dictionaries from, and the dictionaries in it by their
// engine names ("en-US" for en-US.bdic). A folder that is missing holds none.
struct DictionaryFolder {
    std::string path;
    std::vector<std::string> dictionaries;
};

// Where the engine would find dictionaries on its own.
struct DictionaryPlaces {
    // QTWEBENGINE_DICTIONARIES_PATH, set by the user or the system; the engine reads only it
    // when it is set.
    std::optional<DictionaryFolder> from_environment;
    // Without it, the engine's own folders: next to the program, then in Qt's own folders.
    std::vector<DictionaryFolder> engine_folders;
};

struct DictionaryChoice {
    // The folder to hand the engine; none: convert the installed Hunspell dictionaries into the
    // program's own folder.
    std::optional<DictionaryFolder> given;
    // A line for standard error, or empty.
    std::string note;
};

// A folder given by the user or the system is used as it is, and so is one of the engine's own
// that holds dictionaries. An empty or missing folder counts as none: it would only switch the
// spell check off.
DictionaryChoice choose_dictionary_folder(const DictionaryPlaces& places);

// Whether a converted dictionary must be made (again): it is missing, or older than its
// Hunspell files or the user's own words. Times in any one unit; missing files are empty.
struct ConversionTimes {
    std::optional<long long> converted;
    long long dictionary = 0;
    long long affixes = 0;
    std::optional<long long> user_words;
};
bool needs_conversion(const ConversionTimes& times);

}  // namespace shell::spelling
