// Bringing a window forward with the desktop's token: the token on offer is used once and only
// by the activation it came with, each window system gets the token it reads, and X11 startup
// ids give their launch time and are ended with a quoted message.
#include <QtTest>

#include <thread>

#include "shell/activation/pending_token.h"
#include "shell/activation/startup_id.h"
#include "shell/activation/wayland_route.h"

namespace activation = shell::activation;

class ActivationTest : public QObject {
    Q_OBJECT
  private slots:
    void a_token_is_taken_once_and_withdrawn_with_its_offer() {
        activation::PendingToken slot;
        QVERIFY(!slot.take());
        {
            const activation::OfferedToken offered(slot, "first");
            QCOMPARE(slot.take(), std::optional<std::string>("first"));
            QVERIFY(!slot.take());
        }
        {
            // Not taken: gone with its offer, not left for a later, unrelated activation.
            const activation::OfferedToken offered(slot, "unused");
        }
        QVERIFY(!slot.take());
        // A withdrawal leaves a newer offer alone; an empty offer clears.
        slot.offer("older");
        slot.offer("newer");
        slot.withdraw("older");
        QCOMPARE(slot.take(), std::optional<std::string>("newer"));
        slot.offer("kept");
        slot.offer("");
        QVERIFY(!slot.take());
    }

    void only_one_activation_gets_the_token() {
        activation::PendingToken slot;
        slot.offer("once");
        std::atomic<int> taken{0};
        std::vector<std::thread> takers;
        for (int i = 0; i < 8; ++i) {
            takers.emplace_back([&] {
                if (slot.take()) {
                    taken.fetch_add(1);
                }
            });
        }
        for (std::thread& taker : takers) {
            taker.join();
        }
        QCOMPARE(taken.load(), 1);
    }

    void each_window_system_gets_the_token_it_reads_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Wayland") << "wayland"
                                 << "wl";
        QTest::newRow("Wayland with EGL") << "wayland-egl"
                                          << "wl";
        QTest::newRow("X11") << "xcb"
                             << "x11";
        QTest::newRow("no window system") << "offscreen"
                                          << "";
        QTest::newRow("macOS") << "cocoa"
                               << "";
    }
    void each_window_system_gets_the_token_it_reads() {
        QFETCH(QString, platform);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(
                     activation::token_for_platform(platform.toStdString(), "wl", "x11")),
                 expected);
    }

    // Only a window that was not on screen since it was shown waits for its first frame: one on
    // another workspace counts as unexposed, and would wait for ever.
    void on_wayland_only_a_window_just_shown_waits_for_its_first_frame_data() {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("exposed");
        QTest::addColumn<bool>("exposed_since_shown");
        QTest::addColumn<bool>("waits");
        QTest::newRow("just shown, no frame yet") << true << false << false << true;
        QTest::newRow("on screen") << true << true << true << false;
        QTest::newRow("on another workspace") << true << false << true << false;
        QTest::newRow("hidden") << false << false << false << false;
    }
    void on_wayland_only_a_window_just_shown_waits_for_its_first_frame() {
        QFETCH(bool, visible);
        QFETCH(bool, exposed);
        QFETCH(bool, exposed_since_shown);
        QFETCH(bool, waits);
        QCOMPARE(activation::wayland_route(visible, exposed, exposed_since_shown) ==
                     activation::WaylandRoute::AfterFirstFrame,
                 waits);
    }

    void a_startup_id_gives_its_launch_time_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<qint64>("time");  // -1: none
        QTest::newRow("launcher's form") << "xdg-open-4711-host-sh_TIME123456" << qint64(123456);
        QTest::newRow("the last marker counts") << "a_TIME1_TIME2" << qint64(2);
        QTest::newRow("largest") << "x_TIME4294967295" << qint64(4294967295);
        QTest::newRow("too large") << "x_TIME4294967296" << qint64(-1);
        QTest::newRow("no time") << "launcher-42" << qint64(-1);
        QTest::newRow("marker without digits") << "x_TIME" << qint64(-1);
        QTest::newRow("digits then more") << "x_TIME12ab" << qint64(-1);
        QTest::newRow("signed") << "x_TIME-5" << qint64(-1);
    }
    void a_startup_id_gives_its_launch_time() {
        QFETCH(QString, id);
        QFETCH(qint64, time);
        const auto found = activation::startup_id_time(id.toStdString());
        QCOMPARE(found ? qint64(*found) : qint64(-1), time);
    }

    void the_remove_message_quotes_the_id() {
        QCOMPARE(activation::startup_remove_message("plain_TIME1"),
                 std::string("remove: ID=\"plain_TIME1\""));
        QCOMPARE(activation::startup_remove_message("a \"b\" \\c"),
                 std::string("remove: ID=\"a \\\"b\\\" \\\\c\""));
    }
};

QTEST_GUILESS_MAIN(ActivationTest)
#include "test_activation.moc"
