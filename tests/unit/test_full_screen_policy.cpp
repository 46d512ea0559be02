#include <QtTest>

#include "shell/fullscreen/full_screen_policy.h"

class FullScreenPolicyTest : public QObject {
    Q_OBJECT
  private slots:
    void only_the_service_documents_data() {
        QTest::addColumn<QString>("document");
        QTest::addColumn<bool>("allowed");

        QTest::newRow("service room") << "https://meet.example.com/room/7" << true;
        QTest::newRow("default port written out") << "https://meet.example.com:443/" << true;
        QTest::newRow("another site") << "https://attacker.test/" << false;
        QTest::newRow("service host as a prefix")
            << "https://meet.example.com.attacker.test/" << false;
        QTest::newRow("other scheme") << "http://meet.example.com/room/7" << false;
        QTest::newRow("built-in start page") << "meetapp://localhost/index.html" << false;
        QTest::newRow("blank document") << "about:blank" << false;
        QTest::newRow("no document committed yet") << "" << false;
    }
    void only_the_service_documents() {
        QFETCH(QString, document);
        QFETCH(bool, allowed);
        QCOMPARE(shell::fullscreen::may_go_full_screen(document.toStdString(),
                                                       "https://meet.example.com/"),
                 allowed);
    }
};

QTEST_GUILESS_MAIN(FullScreenPolicyTest)
#include "test_full_screen_policy.moc"
