#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <string_view>

namespace shell::page_recovery {

// How the engine says a page's renderer process ended. `LaunchFailed`: no renderer could be
// started for it at all.
enum class RendererEnd { Normal, Abnormal, Crashed, Killed, LaunchFailed };

// The exit code the engine gives an abnormal end when the process never started.
inline constexpr int kLaunchFailureCode = 1002;

// The end as the engine reports it, with a failed start told apart from other abnormal ends.
RendererEnd classify_end(RendererEnd reported, int exit_code);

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
    // The engine cannot start a renderer any more: no page, not even our own, can be shown, and
    // only a restart of the program helps.
    EngineLost,
};

// Decides how a window brings back a page whose renderer ended: by itself, at most
// `most_reloads` times in any `period`; after that, the program's own page. A window that is not
// shown recovers when it is shown again, so that it never shows a blank page. Every end leaves
// the page blank, a normal one too: that is how the engine reports a kill once it has lost its
// zygote, the process that starts renderers. A renderer that cannot be started means the engine
// is lost, for good.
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

    bool engine_lost_ = false;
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

// What the window says when the engine can no longer start the page's process, and its one
// button, which restarts the program.
struct EngineLostText {
    std::string heading;
    std::string reason;
    std::string button;
};
EngineLostText engine_lost_text(std::string_view product_name);

}  // namespace shell::page_recovery
