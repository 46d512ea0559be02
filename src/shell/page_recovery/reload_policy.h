#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <string_view>

namespace shell::page_recovery {

// How the engine says a page's renderer process ended.
enum class RendererEnd { Normal, Abnormal, Crashed, Killed };

// A crash, a kill (as by the kernel when memory runs out) or another abnormal exit leaves the
// window blank: the page died. A normal end is the engine's own doing.
bool page_died(RendererEnd end);

// What the window does about its page once its renderer has ended.
enum class Step {
    // Nothing: the page did not die, or nothing is waiting.
    Nothing,
    // Load the service again.
    Reload,
    // Reloading has not helped: show the program's own page, which offers Reload.
    ShowStopped,
    // The window is hidden: recover when it is shown.
    WaitForShow,
};

// Decides how a window brings back a page whose renderer died: by itself, at most
// `most_reloads` times in any `period`; after that, the program's own page. A window that is not
// shown recovers when it is shown again, so that it never shows a blank page.
class ReloadPolicy {
  public:
    using Clock = std::chrono::steady_clock;

    static constexpr int most_reloads = 3;
    static constexpr std::chrono::seconds period{60};

    Step renderer_ended(RendererEnd end, bool window_shown, Clock::time_point now);
    // The window is being shown.
    Step window_shown(Clock::time_point now);
    // A main-frame load started: the page has a renderer again, whoever asked for it.
    void load_started() { waiting_for_show_ = false; }

  private:
    Step recover(Clock::time_point now);

    // The automatic reloads of the last period, oldest first.
    std::deque<Clock::time_point> reloads_;
    bool waiting_for_show_ = false;
};

// The service's start address: its base with the root path.
std::string start_address(std::string_view service_base_url);

// The address that brings the meeting back: the last one of the service's origin, the
// committed document that died or else the one brought back before (the document that died
// may be the program's own page), and the service's start address when neither is.
std::string reload_address(std::string_view committed, std::string_view previous,
                           std::string_view service_base_url);

// One sentence for the user on how the page's process ended.
std::string stopped_reason(RendererEnd end, int exit_code);

// The program's own page for a page that kept stopping: what happened, why, and a Reload button
// (focused, so Enter presses it) that loads `address` in place of this page.
std::string stopped_page(std::string_view product_name, std::string_view reason,
                         std::string_view address);

}  // namespace shell::page_recovery
