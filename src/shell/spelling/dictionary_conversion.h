#pragma once

#include <QString>

namespace shell::spelling {

// Converts the Hunspell dictionary `source` (its path without .dic and .aff) into the engine's
// format at `target`, with the words of the file `extra_words` (one a line, where it exists)
// added, by the engine's converter. Writes one line on standard error when it fails.
bool convert_dictionary(const QString& source, const QString& extra_words, const QString& target);

}  // namespace shell::spelling
