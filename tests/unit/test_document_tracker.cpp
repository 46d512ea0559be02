// Which document a window shows, from the engine's navigation notifications, and whether a call
// made by one document may still be answered.
#include <QtTest>

#include <string>
#include <vector>

#include "shell/document/document_tracker.h"

namespace {

using shell::DocumentTracker;

// One engine notification: "request <url>" (the engine asks whether the main frame may go
// there), "start <url>", "shown <displayed> <history>", "end <url>", "stop <url>" (ended
// without a new document).
DocumentTracker replay(const QStringList& notifications) {
    DocumentTracker tracker;
    for (const QString& line : notifications) {
        const QStringList word = line.split(QLatin1Char(' '));
        const std::string first = word.value(1).toStdString();
        if (word[0] == QLatin1String("request")) {
            tracker.navigation_requested(first);
        } else if (word[0] == QLatin1String("start")) {
            tracker.navigation_started(first);
        } else if (word[0] == QLatin1String("shown")) {
            tracker.address_changed(first, word.value(2).toStdString());
        } else if (word[0] == QLatin1String("end")) {
            tracker.navigation_finished(first, true);
        } else if (word[0] == QLatin1String("stop")) {
            tracker.navigation_finished(first, false);
        }
    }
    return tracker;
}

const QStringList kServiceShown = {"start https://meet.example/",
                                   "shown https://meet.example/ https://meet.example/",
                                   "end https://meet.example/"};

}  // namespace

class DocumentTrackerTest : public QObject {
    Q_OBJECT
  private slots:
    // Where the committed document stands after a sequence of notifications, as Qt 6.4 sends
    // them (measured) and as an engine that shows a pending address early would.
    void committed_document_data() {
        QTest::addColumn<QStringList>("notifications");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("generation");
        QTest::addColumn<bool>("pending");

        QTest::newRow("first document") << kServiceShown << "https://meet.example/" << 1 << false;
        QTest::newRow("pushState keeps the document")
            << kServiceShown +
                   QStringList{"shown https://meet.example/room/7 https://meet.example/room/7"}
            << "https://meet.example/room/7" << 1 << false;
        QTest::newRow("pending navigation: the old document still runs")
            << QStringList{"start https://evil.example/",
                           "shown https://evil.example/ https://evil.example/",
                           "end https://evil.example/", "start https://meet.example/redeem"}
            << "https://evil.example/" << 1 << true;
        QTest::newRow("a pending new navigation displayed early is not a commit")
            << QStringList{"start https://evil.example/",
                           "shown https://evil.example/ https://evil.example/",
                           "end https://evil.example/", "start https://meet.example/redeem",
                           "shown https://meet.example/redeem https://evil.example/"}
            << "https://evil.example/" << 1 << true;
        QTest::newRow("a history navigation moves the history first, the display at the commit")
            << kServiceShown + QStringList{"start https://evil.example/",
                                           "shown https://evil.example/ https://evil.example/",
                                           "end https://evil.example/",
                                           "start https://meet.example/",
                                           "shown https://evil.example/ https://meet.example/"}
            << "https://evil.example/" << 2 << true;
        QTest::newRow("commit: display and history agree")
            << QStringList{"start https://evil.example/",
                           "shown https://evil.example/ https://evil.example/",
                           "end https://evil.example/", "start https://meet.example/redeem",
                           "shown https://meet.example/ https://meet.example/"}
            << "https://meet.example/" << 2 << false;
        QTest::newRow("a reload commits at the same address when it ends")
            << kServiceShown +
                   QStringList{"start https://meet.example/", "end https://meet.example/"}
            << "https://meet.example/" << 2 << false;
        QTest::newRow("a navigation that brings no document keeps the old one")
            << kServiceShown +
                   QStringList{"start https://meet.example/file.zip", "stop https://meet.example/"}
            << "https://meet.example/" << 1 << false;
        // A page held loading (an image whose response never ends): the engine asks before the
        // next navigation but tells of no start, and the new document commits unannounced.
        const QStringList held = {"start https://evil.example/",
                                  "shown https://evil.example/ https://evil.example/"};
        QTest::newRow("a commit with no start while loading is a new document")
            << held + QStringList{"request https://meet.example/redeem",
                                  "shown https://meet.example/ https://meet.example/"}
            << "https://meet.example/" << 2 << false;
        QTest::newRow("a navigation asked for while loading is pending until it commits")
            << held + QStringList{"request https://meet.example/redeem",
                                  "shown https://meet.example/redeem https://evil.example/"}
            << "https://evil.example/" << 1 << true;
        QTest::newRow("a reload asked for while loading commits when the load ends")
            << held + QStringList{"request https://evil.example/", "end https://evil.example/"}
            << "https://evil.example/" << 2 << false;
        QTest::newRow("a fragment asked for stays in the document")
            << kServiceShown +
                   QStringList{"request https://meet.example/#chat",
                               "shown https://meet.example/#chat https://meet.example/#chat"}
            << "https://meet.example/#chat" << 1 << false;
        QTest::newRow("another fragment asked for stays in the document")
            << kServiceShown + QStringList{"shown https://meet.example/#a https://meet.example/#a",
                                           "request https://meet.example/#b",
                                           "shown https://meet.example/#b https://meet.example/#b"}
            << "https://meet.example/#b" << 1 << false;
        QTest::newRow("a fragment on another path is another document")
            << kServiceShown +
                   QStringList{
                       "request https://meet.example/room#chat",
                       "shown https://meet.example/room#chat https://meet.example/room#chat",
                       "end https://meet.example/room#chat"}
            << "https://meet.example/room#chat" << 2 << false;
        QTest::newRow("a late end after the commit counts once")
            << kServiceShown + QStringList{"start https://meet.example/b",
                                           "shown https://meet.example/b https://meet.example/b",
                                           "end https://meet.example/b"}
            << "https://meet.example/b" << 2 << false;
    }
    void committed_document() {
        QFETCH(QStringList, notifications);
        QFETCH(QString, address);
        QFETCH(int, generation);
        QFETCH(bool, pending);
        const DocumentTracker tracker = replay(notifications);
        QCOMPARE(QString::fromStdString(tracker.address()), address);
        QCOMPARE(tracker.generation(), std::uint64_t(generation));
        QCOMPARE(tracker.navigation_pending(), pending);
    }

    // A call's ticket survives address changes of its own document and nothing else.
    void tickets() {
        DocumentTracker tracker = replay(kServiceShown);
        const auto settled = tracker.ticket();
        tracker.address_changed("https://meet.example/waiting", "https://meet.example/waiting");
        tracker.address_changed("https://meet.example/waiting#x", "https://meet.example/waiting#x");
        QVERIFY(tracker.still_current(settled));

        tracker.navigation_started("https://meet.example/next");
        QVERIFY(tracker.still_current(settled));  // the document has not gone yet
        const auto during = tracker.ticket();
        tracker.address_changed("https://meet.example/next", "https://meet.example/next");
        QVERIFY(!tracker.still_current(settled));
        // Made during the navigation: by the old document or the new one; origins decide.
        QVERIFY(tracker.still_current(during));

        const auto after = tracker.ticket();
        tracker.navigation_started("https://meet.example/");
        tracker.navigation_finished("https://meet.example/", true);
        QVERIFY(!tracker.still_current(after));
        QVERIFY(!tracker.still_current(during));
    }

    void document_origin_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("origin");
        QTest::newRow("path, query and fragment do not count")
            << "https://meet.example/room/7?x=1#top"
            << "https://meet.example";
        QTest::newRow("port counts") << "http://127.0.0.1:8470/a"
                                     << "http://127.0.0.1:8470";
        QTest::newRow("the asset scheme by its host") << "meetapp://localhost/index.html"
                                                      << "meetapp://localhost";
        QTest::newRow("unparsable stays itself") << "not a url"
                                                 << "not a url";
    }
    void document_origin() {
        QFETCH(QString, address);
        QFETCH(QString, origin);
        QCOMPARE(QString::fromStdString(shell::document_origin(address.toStdString())), origin);
    }
};

QTEST_GUILESS_MAIN(DocumentTrackerTest)
#include "test_document_tracker.moc"
