#include <QtTest>

#include "shell/tray/tray_host.h"

using Registered = std::optional<bool>;
using shell::ItemListing;
Q_DECLARE_METATYPE(Registered)
Q_DECLARE_METATYPE(ItemListing)

class TrayHostTest : public QObject {
    Q_OBJECT
  private slots:
    void present_data() {
        QTest::addColumn<ItemListing>("item");
        QTest::addColumn<bool>("watcher");
        QTest::addColumn<Registered>("host");
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<bool>("present");
        QTest::newRow("listed, watcher with a host")
            << ItemListing::Listed << true << Registered(true) << false << true;
        QTest::newRow("listed, watcher without a host")
            << ItemListing::Listed << true << Registered(false) << false << false;
        QTest::newRow("listed, unreadable host property")
            << ItemListing::Listed << true << Registered() << false << false;
        QTest::newRow("listed, watcher gone")
            << ItemListing::Listed << false << Registered() << false << false;
        QTest::newRow("listed: an XEmbed tray does not count")
            << ItemListing::Listed << false << Registered() << true << false;
        // A watcher with a host that never listed the item shows nothing of it, whatever Qt's
        // release would have picked; a watcher that appears later never gets an XEmbed icon.
        QTest::newRow("not listed, watcher with a host")
            << ItemListing::NotListed << true << Registered(true) << false << false;
        QTest::newRow("not listed, in an XEmbed tray")
            << ItemListing::NotListed << false << Registered() << true << true;
        QTest::newRow("not listed, no tray")
            << ItemListing::NotListed << false << Registered() << false << false;
        // Just made: either tray may take it, until the listing settles it.
        QTest::newRow("registration on its way, watcher with a host")
            << ItemListing::Unknown << true << Registered(true) << false << true;
        QTest::newRow("registration on its way, an XEmbed tray")
            << ItemListing::Unknown << false << Registered() << true << true;
        QTest::newRow("registration on its way, watcher without a host")
            << ItemListing::Unknown << true << Registered(false) << false << false;
    }
    void present() {
        QFETCH(ItemListing, item);
        QFETCH(bool, watcher);
        QFETCH(Registered, host);
        QFETCH(bool, embedded);
        QFETCH(bool, present);
        QCOMPARE(shell::tray_host_present({true, item, watcher, host, embedded}), present);
    }

    // Before the bus has answered, the window is left as it is: the answer comes as a change.
    void unanswered_counts_as_present() {
        QVERIFY(shell::tray_host_present({false, ItemListing::NotListed, false, {}, false}));
    }

    // On Wayland, where no XEmbed tray can take it, the first icon waits for a watcher with a
    // host (where every Qt release takes the StatusNotifierItem protocol); on X11 it is made at
    // once, for the XEmbed tray if not for a watcher.
    void icon_waits_data() {
        QTest::addColumn<bool>("embedded_trays");
        QTest::addColumn<bool>("watcher");
        QTest::addColumn<Registered>("host");
        QTest::addColumn<bool>("waits");
        QTest::newRow("Wayland, no watcher") << false << false << Registered() << true;
        QTest::newRow("Wayland, watcher without a host")
            << false << true << Registered(false) << true;
        QTest::newRow("Wayland, unreadable host property") << false << true << Registered() << true;
        QTest::newRow("Wayland, watcher with a host") << false << true << Registered(true) << false;
        QTest::newRow("X11, no watcher") << true << false << Registered() << false;
        QTest::newRow("X11, watcher without a host") << true << true << Registered(false) << false;
    }
    void icon_waits() {
        QFETCH(bool, embedded_trays);
        QFETCH(bool, watcher);
        QFETCH(Registered, host);
        QFETCH(bool, waits);
        QCOMPARE(shell::icon_waits_for_status_notifier(embedded_trays, watcher, host), waits);
    }

    void item_bus_name_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("name");
        QTest::newRow("unique name") << ":1.42"
                                     << ":1.42";
        QTest::newRow("well-known name") << "org.kde.StatusNotifierItem-7-1"
                                         << "org.kde.StatusNotifierItem-7-1";
        QTest::newRow("name and object path") << ":1.42/org/ayatana/NotificationItem/x"
                                              << ":1.42";
        QTest::newRow("object path alone") << "/StatusNotifierItem"
                                           << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void item_bus_name() {
        QFETCH(QString, entry);
        QFETCH(QString, name);
        const std::string text = entry.toStdString();
        QCOMPARE(QString::fromStdString(std::string(shell::item_bus_name(text))), name);
    }
};

QTEST_GUILESS_MAIN(TrayHostTest)
#include "test_tray_host.moc"
