// The IDNA test data, run the way browsers' test harness runs it: each input as the
// host of "https://<input>/x". A null output means the URL must fail to parse.

#include <QJsonObject>
#include <QSet>
#include <QtTest>

#include "shell/url/url.h"
#include "wpt_data.h"

namespace {

// Inputs expected to fail, with the reason. Qt's Unicode tables are older than the test
// data; idna.cpp bridges the mapping changes known to matter, so none is left today.
// A code point whose mapping changed and that the bridge misses belongs here, named.
const QSet<QString> kKnownFailures = {};

// Returns an empty string when the case passes, else what went wrong.
QString check_case(const QString& input, const QJsonValue& output) {
    const auto result = url::parse(url_test::to_utf8("https://" + input + "/x"));
    if (output.isNull()) {
        return result ? "parsed, host " + QString::fromStdString(result->hostname()) : QString();
    }
    if (!result)
        return "failed: " + QString::fromStdString(result.error().describe());
    const QString want = output.toString();
    const QString host = QString::fromStdString(result->host_and_port());
    const QString hostname = QString::fromStdString(result->hostname());
    const QString href = QString::fromStdString(result->href());
    if (host != want || hostname != want)
        return "host " + host + ", want " + want;
    if (href != "https://" + want + "/x")
        return "href " + href;
    return {};
}

struct IdnaCase {
    QString input;
    QJsonValue output;
};

QList<IdnaCase> load_cases() {
    QList<IdnaCase> cases;
    for (const QJsonValue& entry : url_test::load_wpt_array("IdnaTestV2.json")) {
        if (!entry.isObject())
            continue;  // header comments
        const QJsonObject object = entry.toObject();
        // An empty host cannot be written as a URL; the harness skips it too.
        if (object["input"].toString().isEmpty())
            continue;
        cases.append({object["input"].toString(), object["output"]});
    }
    return cases;
}

}  // namespace

class IdnaTest : public QObject {
    Q_OBJECT
  private slots:
    void to_ascii_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QJsonValue>("output");
        const QList<IdnaCase> cases = load_cases();
        for (qsizetype i = 0; i < cases.size(); ++i) {
            QTest::newRow(url_test::row_name(i, cases[i].input))
                << cases[i].input << cases[i].output;
        }
    }

    void to_ascii() {
        QFETCH(QString, input);
        QFETCH(QJsonValue, output);
        if (kKnownFailures.contains(input))
            QEXPECT_FAIL("", "known difference", Continue);
        const QString problem = check_case(input, output);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void pass_ratio() {
        const QList<IdnaCase> cases = load_cases();
        QVERIFY(cases.size() > 2000);
        qsizetype passed = 0;
        for (const IdnaCase& test_case : cases) {
            passed += check_case(test_case.input, test_case.output).isEmpty() ? 1 : 0;
        }
        qInfo("IDNA: %lld of %lld cases pass, %lld known failures", static_cast<long long>(passed),
              static_cast<long long>(cases.size()), static_cast<long long>(kKnownFailures.size()));
        QVERIFY(passed >= 0.99 * static_cast<double>(cases.size()));
        QVERIFY(passed + kKnownFailures.size() >= cases.size());
    }
};

QTEST_GUILESS_MAIN(IdnaTest)
#include "test_idna.moc"
