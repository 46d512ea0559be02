#include <QtTest>

#include "shell/tray/tray_host.h"

using Registered = std::optional<bool>;
Q_DECLARE_METATYPE(Registered)

class TrayHostTest : public QObject {
    Q_OBJECT
  private slots:
    void present_data() {
        QTest::addColumn<bool>("on_status_notifier");
        QTest::addColumn<bool>("watcher");
        QTest::addColumn<Registered>("host");
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<bool>("present");
        QTest::newRow("watcher with a host") << true << true << Registered(true) << false << true;
        QTest::newRow("watcher without a host")
            << true << true << Registered(false) << false << false;
        QTest::newRow("unreadable host property") << true << true << Registered() << false << false;
        QTest::newRow("watcher gone") << true << false << Registered() << false << false;
        // A watcher that appears after start-up never gets an XEmbed icon.
        QTest::newRow("XEmbed icon, late watcher with a host")
            << false << true << Registered(true) << false << false;
        QTest::newRow("XEmbed icon in an XEmbed tray")
            << false << false << Registered() << true << true;
        QTest::newRow("XEmbed icon, no tray") << false << false << Registered() << false << false;
        QTest::newRow("status notifier icon: an XEmbed tray does not count")
            << true << false << Registered() << true << false;
    }
    void present() {
        QFETCH(bool, on_status_notifier);
        QFETCH(bool, watcher);
        QFETCH(Registered, host);
        QFETCH(bool, embedded);
        QFETCH(bool, present);
        QCOMPARE(shell::tray_host_present({on_status_notifier, watcher, host, embedded}), present);
    }

    // Qt's pick of the protocol at the first icon, by release: the newer one takes any watcher.
    void protocol_data() {
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("watcher");
        QTest::addColumn<Registered>("host");
        QTest::addColumn<bool>("on_status_notifier");
        QTest::newRow("6.4, watcher with a host") << 4 << true << Registered(true) << true;
        QTest::newRow("6.4, watcher without a host") << 4 << true << Registered(false) << false;
        QTest::newRow("6.4, unreadable host property") << 4 << true << Registered() << false;
        QTest::newRow("6.7, watcher without a host") << 7 << true << Registered(false) << false;
        QTest::newRow("6.8, watcher with a host") << 8 << true << Registered(true) << true;
        QTest::newRow("6.8, watcher without a host") << 8 << true << Registered(false) << true;
        QTest::newRow("6.8, unreadable host property") << 8 << true << Registered() << true;
        QTest::newRow("6.8, no watcher") << 8 << false << Registered() << false;
        QTest::newRow("6.4, no watcher") << 4 << false << Registered() << false;
    }
    void protocol() {
        QFETCH(int, minor);
        QFETCH(bool, watcher);
        QFETCH(Registered, host);
        QFETCH(bool, on_status_notifier);
        QCOMPARE(shell::item_goes_on_status_notifier(shell::status_notifier_rule(6, minor), watcher,
                                                     host),
                 on_status_notifier);
    }
    // On Wayland, where no XEmbed tray can take it, the first icon waits for what Qt's rule
    // needs; on X11 it is made at once, for the XEmbed tray if not for a watcher.
    void icon_waits_data() {
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("embedded_trays");
        QTest::addColumn<bool>("watcher");
        QTest::addColumn<Registered>("host");
        QTest::addColumn<bool>("waits");
        QTest::newRow("Wayland, 6.4, no watcher") << 4 << false << false << Registered() << true;
        QTest::newRow("Wayland, 6.4, watcher without a host")
            << 4 << false << true << Registered(false) << true;
        QTest::newRow("Wayland, 6.4, unreadable host property")
            << 4 << false << true << Registered() << true;
        QTest::newRow("Wayland, 6.4, watcher with a host")
            << 4 << false << true << Registered(true) << false;
        QTest::newRow("Wayland, 6.8, no watcher") << 8 << false << false << Registered() << true;
        QTest::newRow("Wayland, 6.8, watcher without a host")
            << 8 << false << true << Registered(false) << false;
        QTest::newRow("X11, 6.4, no watcher") << 4 << true << false << Registered() << false;
        QTest::newRow("X11, 6.4, watcher without a host")
            << 4 << true << true << Registered(false) << false;
    }
    void icon_waits() {
        QFETCH(int, minor);
        QFETCH(bool, embedded_trays);
        QFETCH(bool, watcher);
        QFETCH(Registered, host);
        QFETCH(bool, waits);
        QCOMPARE(shell::icon_waits_for_status_notifier(shell::status_notifier_rule(6, minor),
                                                       embedded_trays, watcher, host),
                 waits);
    }
    void later_majors_take_any_watcher() {
        QCOMPARE(shell::status_notifier_rule(7, 0), shell::StatusNotifierRule::AnyWatcher);
        QCOMPARE(shell::status_notifier_rule(5, 15), shell::StatusNotifierRule::WatcherWithHost);
    }
};

QTEST_GUILESS_MAIN(TrayHostTest)
#include "test_tray_host.moc"
