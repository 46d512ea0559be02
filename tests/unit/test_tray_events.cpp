#include <QtTest>

#include "fake_app.h"
#include "lib/handlers.h"
#include "shell/tray/tray_event_mapping.h"

// Qt reports activations of the tray icon, not button presses and releases: this is how each
// reaches the application's click handler, and which of them toggle the main window.
class TrayEventsTest : public QObject {
    Q_OBJECT
  private slots:
    void activation_reasons_data() {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("toggles");
        using K = shell::TrayEvent::Kind;
        using B = shell::MouseButton;
        QTest::newRow("trigger: left click released")
            << int(QSystemTrayIcon::Trigger) << true << int(K::Click) << int(B::Left) << true;
        QTest::newRow("context: right click")
            << int(QSystemTrayIcon::Context) << true << int(K::Click) << int(B::Right) << false;
        QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << true << int(K::Click)
                                      << int(B::Middle) << false;
        QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << true
                                      << int(K::DoubleClick) << int(B::Left) << false;
        QTest::newRow("unknown") << int(QSystemTrayIcon::Unknown) << false << 0 << 0 << false;
    }
    void activation_reasons() {
        QFETCH(int, reason);
        QFETCH(bool, reported);
        QFETCH(int, kind);
        QFETCH(int, button);
        QFETCH(bool, toggles);
        const auto event =
            shell::tray_event_from(static_cast<QSystemTrayIcon::ActivationReason>(reason));
        QCOMPARE(event.has_value(), reported);
        fake::App app;
        if (event) {
            QCOMPARE(int(event->kind), kind);
            QCOMPARE(int(event->button), button);
            // Qt reports a click once it is complete.
            QCOMPARE(event->state, shell::ButtonState::Up);
            app::on_tray_event(app, *event);
        }
        QCOMPARE(app.visible["main"], !toggles);
    }
};

QTEST_GUILESS_MAIN(TrayEventsTest)
#include "test_tray_events.moc"
