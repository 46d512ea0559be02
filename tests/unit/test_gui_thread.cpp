// Work reaching the GUI thread from workers, and the end of that road at shutdown: nothing is
// posted once the gate is closed, and a worker waiting for dropped work is let go.
#include <QtTest>

#include <signal.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "shell/runtime/termination_signals.h"
#include "shell/window/gui_thread.h"

class GuiThreadTest : public QObject {
    Q_OBJECT
  private slots:
    void init() { shell::gui_thread::open(QCoreApplication::instance()); }
    void cleanup() { shell::gui_thread::close(); }

    void a_worker_gets_the_result_of_work_run_on_the_gui_thread() {
        QThread* gui = QThread::currentThread();
        auto answer = std::async(std::launch::async, [gui] {
            return shell::on_gui_thread<bool>(
                [gui]() -> shell::Result<bool> { return QThread::currentThread() == gui; });
        });
        while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        const auto result = answer.get();
        QVERIFY(result.has_value());
        QVERIFY(*result);
    }

    void after_the_gate_closes_nothing_is_posted_and_nobody_waits() {
        shell::gui_thread::close();
        std::atomic<bool> ran = false;
        QVERIFY(!shell::gui_thread::post([&] { ran = true; }));
        auto answer = std::async(std::launch::async, [&] {
            return shell::on_gui_thread<void>([&]() -> shell::Result<> {
                ran = true;
                return {};
            });
        });
        // Returns without the GUI thread's help: no event is processed here.
        const auto result = answer.get();
        QVERIFY(!result.has_value());
        QCoreApplication::processEvents();
        QVERIFY(!ran);
    }

    // What lets a waiting worker go at shutdown: queued work goes with its receiver, unrun.
    void queued_work_is_dropped_with_its_receiver() {
        auto receiver = std::make_unique<QObject>();
        shell::gui_thread::open(receiver.get());
        bool ran = false;
        auto witness = std::make_shared<int>(0);
        const std::weak_ptr<int> held = witness;
        QVERIFY(shell::gui_thread::post([&ran, witness] { ran = true; }));
        witness.reset();
        QVERIFY(!held.expired());
        shell::gui_thread::close();
        receiver.reset();
        QVERIFY(held.expired());
        QCoreApplication::processEvents();
        QVERIFY(!ran);
    }

    void termination_signals_arrive_on_the_gui_thread_in_order() {
        std::vector<int> received;
        QThread* gui = QThread::currentThread();
        bool on_gui = true;
        shell::TerminationSignals handlers(
            [&](int number) {
                on_gui = on_gui && QThread::currentThread() == gui;
                received.push_back(number);
            },
            nullptr);
        QVERIFY(handlers.installed());
        ::raise(SIGHUP);
        // From another thread, as a signal to the process may land on any thread.
        std::thread([] { ::kill(::getpid(), SIGTERM); }).join();
        ::raise(SIGINT);
        QTRY_COMPARE(received.size(), std::size_t(3));
        QCOMPARE(received, (std::vector<int>{SIGHUP, SIGTERM, SIGINT}));
        QVERIFY(on_gui);
    }
};

QTEST_GUILESS_MAIN(GuiThreadTest)
#include "test_gui_thread.moc"
