#include <QtTest>

#include "shell/memory/start_page_release.h"

class StartPageReleaseTest : public QObject {
    Q_OBJECT
  private slots:
    // Main-frame loads in order, separated by "|", and the loads that hand memory back.
    void released_after_the_start_page_data() {
        QTest::addColumn<QString>("loads");
        QTest::addColumn<QString>("releases");

        QTest::newRow("start page, then the service")
            << "meetapp://localhost/|https://meet.example.com/"
            << "https://meet.example.com/";
        QTest::newRow("only once for one showing")
            << "meetapp://localhost/|https://meet.example.com/|https://meet.example.com/room/7"
            << "https://meet.example.com/";
        QTest::newRow("the start page's own reload changes nothing")
            << "meetapp://localhost/|meetapp://localhost/index.html|https://meet.example.com/"
            << "https://meet.example.com/";
        QTest::newRow("each showing of the start page")
            << "meetapp://localhost/|https://meet.example.com/|meetapp://localhost/|"
               "https://meet.example.com/room/7"
            << "https://meet.example.com/|https://meet.example.com/room/7";
        QTest::newRow("never shown: nothing of it to give back")
            << "https://meet.example.com/|https://meet.example.com/room/7"
            << "";
        QTest::newRow("same scheme, another host") << "meetapp://localhost/|meetapp://elsewhere/"
                                                   << "meetapp://elsewhere/";
        QTest::newRow("the host's name as a prefix is another host")
            << "meetapp://localhost/|meetapp://localhost.example/"
            << "meetapp://localhost.example/";
        QTest::newRow("an address that does not parse has left the start page too")
            << "meetapp://localhost/|not an address"
            << "not an address";
    }
    void released_after_the_start_page() {
        QFETCH(QString, loads);
        QFETCH(QString, releases);

        shell::memory::StartPageRelease release("meetapp://localhost");
        QStringList released;
        for (const QString& address : loads.split(QLatin1Char('|'))) {
            if (release.load_finished(address.toStdString())) {
                released << address;
            }
        }
        QCOMPARE(released.join(QLatin1Char('|')), releases);
    }
};

QTEST_GUILESS_MAIN(StartPageReleaseTest)
#include "test_start_page_release.moc"
