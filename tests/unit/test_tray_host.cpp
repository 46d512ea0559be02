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
};

QTEST_GUILESS_MAIN(TrayHostTest)
#include "test_tray_host.moc"
