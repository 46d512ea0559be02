#include <QtTest>

#include "shell/recovery/reachability_backend_load.h"

using shell::recovery::ReachabilityBackendLoad;

namespace {

// Feeds `events` to a fresh decision and writes what each one answered: "probe", "load" or
// "none" for a need or a probe's end, "-" for the end of a load (which answers nothing).
QStringList run(const QStringList& events, ReachabilityBackendLoad& load) {
    const auto name = [](ReachabilityBackendLoad::Step step) {
        switch (step) {
            case ReachabilityBackendLoad::Step::None:
                return QStringLiteral("none");
            case ReachabilityBackendLoad::Step::Probe:
                return QStringLiteral("probe");
            case ReachabilityBackendLoad::Step::Load:
                return QStringLiteral("load");
        }
        return QString();
    };
    QStringList steps;
    for (const QString& event : events) {
        if (event == "wanted") {
            steps << name(load.wanted());
        } else if (event == "answered" || event == "unanswered") {
            steps << name(load.probe_ended(event == "answered"));
        } else if (event == "loaded" || event == "no backend") {
            load.load_ended(event == "loaded");
            steps << "-";
        } else {
            qFatal("unknown event %s", qPrintable(event));
        }
    }
    return steps;
}

}  // namespace

class ReachabilityBackendLoadTest : public QObject {
    Q_OBJECT
  private slots:
    void decides_data() {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("state");

        QTest::newRow("loaded only after the manager answered")
            << QStringList{"wanted", "answered", "loaded", "wanted"}
            << QStringList{"probe", "load", "-", "none"} << "loaded";
        QTest::newRow("one probe at a time")
            << QStringList{"wanted", "wanted", "wanted", "answered"}
            << QStringList{"probe", "none", "none", "load"} << "not loaded";
        QTest::newRow("no answer: nothing loaded, asked again at the next need")
            << QStringList{"wanted", "unanswered", "wanted", "answered", "loaded"}
            << QStringList{"probe", "none", "probe", "load", "-"} << "loaded";
        QTest::newRow("no backend for this system: never tried again")
            << QStringList{"wanted", "answered", "no backend", "wanted"}
            << QStringList{"probe", "load", "-", "none"} << "no backend";
        QTest::newRow("a probe's end with none under way changes nothing")
            << QStringList{"answered", "wanted", "answered", "loaded", "unanswered", "answered"}
            << QStringList{"none", "probe", "load", "-", "none", "none"} << "loaded";
    }

    void decides() {
        QFETCH(QStringList, events);
        QFETCH(QStringList, steps);
        QFETCH(QString, state);

        ReachabilityBackendLoad load;
        QCOMPARE(run(events, load), steps);
        const QString reached = load.loaded()       ? "loaded"
                                : load.no_backend() ? "no backend"
                                                    : "not loaded";
        QCOMPARE(reached, state);
    }
};

QTEST_GUILESS_MAIN(ReachabilityBackendLoadTest)
#include "test_reachability_backend_load.moc"
