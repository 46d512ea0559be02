#include <QtTest>

#include "shell/api/config.h"

class SemanticVersionTest : public QObject {
    Q_OBJECT
  private slots:
    void parses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qulonglong>("major");
        QTest::addColumn<qulonglong>("minor");
        QTest::addColumn<qulonglong>("patch");
        QTest::addColumn<QString>("pre");
        QTest::addColumn<QString>("build");
        QTest::newRow("package version") << "0.5.7" << true << 0ull << 5ull << 7ull << ""
                                         << "";
        QTest::newRow("pre and build")
            << "1.2.3-rc.1+abc.5" << true << 1ull << 2ull << 3ull << "rc.1"
            << "abc.5";
        QTest::newRow("build only") << "10.0.0+x" << true << 10ull << 0ull << 0ull << ""
                                    << "x";
        QTest::newRow("two parts") << "1.2" << false << 0ull << 0ull << 0ull << ""
                                   << "";
        QTest::newRow("leading zero") << "01.2.3" << false << 0ull << 0ull << 0ull << ""
                                      << "";
        QTest::newRow("letters") << "1.x.3" << false << 0ull << 0ull << 0ull << ""
                                 << "";
        QTest::newRow("empty pre") << "1.2.3-" << false << 0ull << 0ull << 0ull << ""
                                   << "";
        QTest::newRow("empty identifier") << "1.2.3-a..b" << false << 0ull << 0ull << 0ull << ""
                                          << "";
        QTest::newRow("four parts") << "1.2.3.4" << false << 0ull << 0ull << 0ull << ""
                                    << "";
        QTest::newRow("empty") << "" << false << 0ull << 0ull << 0ull << ""
                               << "";
        QTest::newRow("overflow") << "99999999999999999999.0.0" << false << 0ull << 0ull << 0ull
                                  << ""
                                  << "";
    }
    void parses() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto version = shell::parse_semantic_version(text.toStdString());
        QCOMPARE(version.has_value(), valid);
        if (!valid) {
            QVERIFY(!version.error().empty());
            return;
        }
        QFETCH(qulonglong, major);
        QFETCH(qulonglong, minor);
        QFETCH(qulonglong, patch);
        QFETCH(QString, pre);
        QFETCH(QString, build);
        QCOMPARE(version->major, major);
        QCOMPARE(version->minor, minor);
        QCOMPARE(version->patch, patch);
        QCOMPARE(QString::fromStdString(version->pre_release), pre);
        QCOMPARE(QString::fromStdString(version->build), build);
    }
};

QTEST_GUILESS_MAIN(SemanticVersionTest)
#include "test_semantic_version.moc"
