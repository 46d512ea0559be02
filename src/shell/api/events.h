#pragma once

namespace shell {

enum class WindowEventKind {
    CloseRequested,
    Destroyed,
    Focused,
    Unfocused,
    Moved,
    Resized,
};

struct WindowEvent {
    WindowEventKind kind;
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Down, Up };

struct TrayEvent {
    enum class Kind { Click, DoubleClick, Enter, Move, Leave };
    Kind kind = Kind::Click;
    MouseButton button = MouseButton::Left;
    ButtonState state = ButtonState::Up;
};

// Events of the run loop itself, such as the application being re-activated from the dock.
enum class RunEventKind { Ready, Reopen, ExitRequested, Exit };

struct RunEvent {
    RunEventKind kind;
};

}  // namespace shell
