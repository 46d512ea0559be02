#include <QtTest>

#include "shell/clipboard/clipboard_policy.h"

class ClipboardPolicyTest : public QObject {
    Q_OBJECT
  private slots:
    void only_the_service_documents_write_data() {
        QTest::addColumn<QString>("document");
        QTest::addColumn<bool>("allowed");

        QTest::newRow("service room") << "https://meet.example.com/room/7?pwd=1" << true;
        QTest::newRow("a site reached by a link") << "https://news.test/" << false;
        QTest::newRow("service host as a prefix")
            << "https://meet.example.com.attacker.test/" << false;
        QTest::newRow("service host on another port") << "https://meet.example.com:8443/" << false;
        QTest::newRow("built-in start page") << "meetapp://localhost/index.html" << false;
        QTest::newRow("no document committed yet") << "" << false;
    }
    void only_the_service_documents_write() {
        QFETCH(QString, document);
        QFETCH(bool, allowed);
        QCOMPARE(shell::clipboard::may_write_clipboard(document.toStdString(),
                                                       "https://meet.example.com"),
                 allowed);
    }
};

QTEST_GUILESS_MAIN(ClipboardPolicyTest)
#include "test_clipboard_policy.moc"
