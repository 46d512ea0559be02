#include "shell/capture/consent_text.h"

namespace shell::capture {

ConsentText consent_text(std::string_view host, const std::vector<ScreenSummary>& screens,
                         std::size_t shared, bool source_chosen_next) {
    const std::string site(host);
    if (source_chosen_next) {
        return {"Share screen", "Share your screen or a window with " + site + "?",
                "You choose the screen or window next. Everything it shows is shared, until the "
                "meeting stops sharing."};
    }
    std::string what = "your screen";
    if (screens.size() > 1 && shared < screens.size()) {
        const ScreenSummary& screen = screens[shared];
        what = "the screen \u201c" + screen.name + "\u201d (" + std::to_string(screen.width) +
               " \u00d7 " + std::to_string(screen.height) + "), the main one of your " +
               std::to_string(screens.size()) + " screens";
    }
    return {"Share screen", "Share your whole screen with " + site + "?",
            "Everything on " + what +
                " is shared, other programs' windows included, until the meeting stops sharing."};
}

}  // namespace shell::capture
