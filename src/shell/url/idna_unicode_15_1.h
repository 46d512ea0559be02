// The changes Unicode 15.1 made to the UTS #46 mapping, for an ICU whose Unicode data is
// older (Debian 12's ICU 72 has Unicode 15.0).
#pragma once

#include <string>
#include <string_view>

namespace url::detail {

// Whether the ICU in use has Unicode data older than 15.1.
bool icu_predates_unicode_15_1();

// domain (valid UTF-8) with the code points whose UTS #46 mapping Unicode 15.1 changed
// replaced by their new mapping (or removed, where they became ignored). Handed to an
// older ICU, the result maps as Unicode 15.1 maps domain: every replacement is valid
// there, and none of the changed code points composes with its neighbours.
std::string apply_unicode_15_1_mapping(std::string_view domain);

}  // namespace url::detail
