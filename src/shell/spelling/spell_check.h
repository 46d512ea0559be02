#pragma once

#include <QString>
#include <QStringList>

class QWebEngineProfile;

namespace shell::spelling {

// The languages the engine checks, by the names of its dictionaries ("en-US").
struct SpellCheck {
    QStringList languages;
};

// Finds the dictionaries for the user's languages, converting Debian's Hunspell dictionaries
// into the program's cache folder when no folder of converted ones is given, and points the
// engine at them. The engine reads its dictionary folder once, when it starts: this runs before
// the first profile is made.
SpellCheck prepare_spell_check();

// Switches the profile's spell check on in those languages; with none it stays off.
void enable_spell_check(QWebEngineProfile& profile, const SpellCheck& spell_check);

// Adds `word` to the user's own words, which the dictionaries converted here carry from the next
// start on; false when it is not added.
bool add_user_word(const QString& word);

// Whether the user's own words reach the engine: the dictionaries in use are converted here.
bool user_words_apply();

}  // namespace shell::spelling
