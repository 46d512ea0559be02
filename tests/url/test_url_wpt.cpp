// Every case of the web-platform-tests URL data: failure or all getters, one row each.

#include <QJsonObject>
#include <QtTest>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "shell/url/url.h"
#include "wpt_data.h"

namespace {

// Returns an empty string when the parse matches the expected failure or getters, else
// what differs.
QString check_case(const QJsonObject& expected) {
    std::optional<url::Url> base;
    if (expected["base"].isString()) {
        auto parsed_base = url::parse(url_test::to_utf8(expected["base"].toString()));
        if (!parsed_base)
            return "the base URL does not parse";
        base = std::move(*parsed_base);
    }
    const auto result =
        url::parse(url_test::to_utf8(expected["input"].toString()), base ? &*base : nullptr);

    if (expected["failure"].toBool())
        return result ? "parsed as " + QString::fromStdString(result->href()) : QString();
    if (!result)
        return QString::fromStdString(result.error().describe());
    const std::pair<const char*, std::string> getters[] = {
        {"href", result->href()},         {"origin", result->origin()},
        {"protocol", result->protocol()}, {"username", result->username()},
        {"password", result->password()}, {"host", result->host_and_port()},
        {"hostname", result->hostname()}, {"port", result->port()},
        {"pathname", result->pathname()}, {"search", result->search()},
        {"hash", result->hash()},
    };
    for (const auto& [name, value] : getters) {
        if (!expected.contains(name))
            continue;  // origin is not given for every case
        const QString actual = QString::fromStdString(value);
        const QString wanted = expected[name].toString();
        if (actual != wanted)
            return QStringLiteral("%1: got \"%2\", want \"%3\"").arg(name, actual, wanted);
    }
    return {};
}

QList<QJsonObject> load_cases() {
    QList<QJsonObject> cases;
    for (const QJsonValue& entry : url_test::load_wpt_array("urltestdata.json")) {
        if (entry.isObject())
            cases.append(entry.toObject());  // the strings are comments
    }
    return cases;
}

}  // namespace

class UrlWptTest : public QObject {
    Q_OBJECT
  private slots:
    void data_is_complete() { QCOMPARE(load_cases().size(), 866); }

    void parses_like_a_browser_data() {
        QTest::addColumn<QJsonObject>("expected");
        const QList<QJsonObject> cases = load_cases();
        for (qsizetype i = 0; i < cases.size(); ++i)
            QTest::newRow(url_test::row_name(i, cases[i]["input"].toString())) << cases[i];
    }
    void parses_like_a_browser() {
        QFETCH(QJsonObject, expected);
        const QString problem = check_case(expected);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // The figure, printed.
    void pass_count() {
        const QList<QJsonObject> cases = load_cases();
        const auto passed = std::count_if(cases.begin(), cases.end(), [](const QJsonObject& c) {
            return check_case(c).isEmpty();
        });
        qInfo("WPT urltestdata: %lld/%lld URLs parse as expected", static_cast<long long>(passed),
              static_cast<long long>(cases.size()));
        QCOMPARE(passed, cases.size());
    }
};

QTEST_GUILESS_MAIN(UrlWptTest)
#include "test_url_wpt.moc"
