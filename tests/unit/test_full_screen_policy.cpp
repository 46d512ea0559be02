#include <QtTest>

#include "shell/fullscreen/full_screen_policy.h"

class FullScreenPolicyTest : public QObject {
    Q_OBJECT
  private slots:
    void only_the_service_itself_data() {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("requester");
        QTest::addColumn<bool>("allowed");
        const QString room = "https://meet.example.com/room/7";
        const QString service = "https://meet.example.com";

        QTest::newRow("service page, service frame") << room << service << true;
        QTest::newRow("default port written out") << room << "https://meet.example.com:443" << true;
        QTest::newRow("another site's frame in the service page")
            << room << "https://video.example.net" << false;
        QTest::newRow("another site's page") << "https://attacker.test/" << service << false;
        QTest::newRow("another site's page asking itself") << "https://attacker.test/"
                                                           << "https://attacker.test" << false;
        QTest::newRow("built-in start page") << "meetapp://localhost/index.html"
                                             << "meetapp://localhost" << false;
        QTest::newRow("no document committed yet") << "" << service << false;
        QTest::newRow("opaque requester") << room << "null" << false;
    }
    void only_the_service_itself() {
        QFETCH(QString, document);
        QFETCH(QString, requester);
        QFETCH(bool, allowed);
        QCOMPARE(shell::fullscreen::may_go_full_screen(
                     document.toStdString(), requester.toStdString(), "https://meet.example.com/"),
                 allowed);
    }
};

QTEST_GUILESS_MAIN(FullScreenPolicyTest)
#include "test_full_screen_policy.moc"
