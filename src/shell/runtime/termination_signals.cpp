#include "shell/runtime/termination_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace shell {

namespace {

constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP};

// Written by the handler, read by the notifier. Set before the handlers are installed.
volatile sig_atomic_t g_write_end = -1;

void on_signal(int signal_number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    // Non-blocking: should the pipe ever be full, the earlier bytes already ask for the end.
    (void)::write(g_write_end, &byte, 1);
    errno = saved;
}

bool make_pipe(int fds[2]) {
    if (::pipe(fds) != 0) {
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        ::fcntl(fds[i], F_SETFD, FD_CLOEXEC);
        ::fcntl(fds[i], F_SETFL, ::fcntl(fds[i], F_GETFL) | O_NONBLOCK);
    }
    return true;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> on_signal_callback, QObject* parent)
    : QObject(parent), on_signal_(std::move(on_signal_callback)) {
    int fds[2];
    if (!make_pipe(fds)) {
        return;
    }
    g_write_end = fds[1];
    notifier_ = new QSocketNotifier(fds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { read_signals(); });

    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal_number : kSignals) {
        ::sigaction(signal_number, &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals() {
    if (notifier_ != nullptr) {
        // The handlers stay (a signal during the rest of the shutdown is then only a byte in
        // the pipe); the read end goes with the notifier's descriptor.
        const int read_end = static_cast<int>(notifier_->socket());
        delete notifier_;
        ::close(read_end);
    }
}

void TerminationSignals::read_signals() {
    std::array<unsigned char, 16> bytes;
    for (;;) {
        const ssize_t got =
            ::read(static_cast<int>(notifier_->socket()), bytes.data(), bytes.size());
        if (got > 0) {
            for (ssize_t i = 0; i < got; ++i) {
                on_signal_(bytes[static_cast<std::size_t>(i)]);
            }
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return;  // drained (EAGAIN), or nothing more will come
    }
}

}  // namespace shell
