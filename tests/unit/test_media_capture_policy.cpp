#include <QtTest>

#include "shell/capture/media_capture_policy.h"

class MediaCapturePolicyTest : public QObject {
    Q_OBJECT
  private slots:
    void decided_by_the_top_level_origin_data() {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("document");
        QTest::addColumn<bool>("granted");
        const QString meet = "https://meet.example.com";
        const QString local = "http://127.0.0.1:18804";

        QTest::newRow("service start page") << local << "http://127.0.0.1:18804/" << true;
        QTest::newRow("service room with query and fragment")
            << meet << "https://meet.example.com/room/42?join=1#audio" << true;
        QTest::newRow("default port written out")
            << meet << "https://meet.example.com:443/" << true;
        QTest::newRow("host in capitals") << meet << "HTTPS://MEET.Example.COM/room" << true;
        QTest::newRow("blob document of the service")
            << meet << "blob:https://meet.example.com/6d1c1a5e-1111-4ac1-9ad4-3f0c1e2d4b5a" << true;

        QTest::newRow("other port") << local << "http://127.0.0.1:18805/" << false;
        QTest::newRow("other scheme") << meet << "http://meet.example.com/" << false;
        QTest::newRow("sub-domain") << meet << "https://chat.meet.example.com/" << false;
        QTest::newRow("service host as a prefix")
            << meet << "https://meet.example.com.attacker.test/" << false;
        QTest::newRow("service in the query")
            << meet << "https://attacker.test/?next=https://meet.example.com/" << false;
        QTest::newRow("service as user name")
            << meet << "https://meet.example.com@attacker.test/" << false;
        QTest::newRow("blob document of another site")
            << meet << "blob:https://attacker.test/6d1c1a5e-1111-4ac1-9ad4-3f0c1e2d4b5a" << false;
        QTest::newRow("built-in start page") << meet << "meetapp://localhost/index.html" << false;
        QTest::newRow("blank document") << meet << "about:blank" << false;
        QTest::newRow("data document") << meet << "data:text/html,<p>hi" << false;
        QTest::newRow("local file") << meet << "file:///home/user/meet.html" << false;
        QTest::newRow("no document yet") << meet << "" << false;

        QTest::newRow("no service address") << ""
                                            << "https://meet.example.com/" << false;
        QTest::newRow("opaque origins never match") << "file:///srv/meet"
                                                    << "file:///srv/meet" << false;
    }
    void decided_by_the_top_level_origin() {
        QFETCH(QString, service);
        QFETCH(QString, document);
        QFETCH(bool, granted);
        QCOMPARE(shell::may_capture_media(document.toStdString(), service.toStdString()), granted);
    }
};

QTEST_GUILESS_MAIN(MediaCapturePolicyTest)
#include "test_media_capture_policy.moc"
