#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace shell::capture {

struct ScreenSummary {
    std::string name;
    int width = 0;  // in device pixels, as the capture has them
    int height = 0;
};

struct ConsentText {
    std::string title;
    // Names the service's host and what it will see.
    std::string question;
    // Which screen, and for how long.
    std::string details;
};

// The words of the shell's question. `screens` are the system's screens and `shared` the index
// of the one the engine captures; with more than one, the question says which. When
// `source_chosen_next` is set the engine lets the user pick a screen or window afterwards.
ConsentText consent_text(std::string_view host, const std::vector<ScreenSummary>& screens,
                         std::size_t shared, bool source_chosen_next);

}  // namespace shell::capture
