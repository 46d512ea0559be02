#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace shell {

// SIGTERM, SIGINT and SIGHUP (logout, shutdown, Ctrl+C, a closed terminal) become one call on
// the GUI thread, so that the program ends the way its own quit does. The handler only writes
// the signal's number to a pipe; a socket notifier reads it in the event loop.
class TerminationSignals : public QObject {
    Q_OBJECT
  public:
    // GUI thread, once the application object exists. Installs the handlers for the rest of
    // the process's life; a second instance replaces the first's callback.
    TerminationSignals(std::function<void(int signal_number)> on_signal, QObject* parent);
    ~TerminationSignals() override;

    // False when the pipe could not be made; the signals then keep their default action.
    bool installed() const { return notifier_ != nullptr; }

  private:
    void read_signals();

    std::function<void(int)> on_signal_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace shell
