// application/x-www-form-urlencoded parsing: the web-platform-tests cases and the
// cases the deep-link router depends on.

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <algorithm>
#include <string>

#include "shell/url/url.h"
#include "wpt_data.h"

namespace {

// Pairs flattened as name, value, name, value, ...
QStringList parse_flat(const QByteArray& input) {
    QStringList flat;
    for (const auto& [name, value] :
         url::parse_form_urlencoded(std::string_view(input.constData(), input.size()))) {
        flat << url_test::from_utf8(name) << url_test::from_utf8(value);
    }
    return flat;
}

const QString kReplacement = QString(QChar(QChar::ReplacementCharacter));

struct WptCase {
    QByteArray input;  // UTF-8
    QStringList expected;
};

QList<WptCase> load_wpt_cases() {
    QList<WptCase> cases;
    for (const QJsonValue& entry : url_test::load_wpt_array("urlencoded-parser-data.json")) {
        const QJsonObject test_case = entry.toObject();
        QStringList expected;
        for (const QJsonValue& pair : test_case["output"].toArray()) {
            expected << pair.toArray()[0].toString() << pair.toArray()[1].toString();
        }
        cases.append({QByteArray::fromStdString(url_test::to_utf8(test_case["input"].toString())),
                      expected});
    }
    return cases;
}

}  // namespace

class FormUrlencodedTest : public QObject {
    Q_OBJECT
  private slots:
    void parses_wpt_cases_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("expected");
        const QList<WptCase> cases = load_wpt_cases();
        for (qsizetype i = 0; i < cases.size(); ++i) {
            QTest::newRow(url_test::row_name(i, QString::fromUtf8(cases[i].input)))
                << cases[i].input << cases[i].expected;
        }
        QCOMPARE(cases.size(), 35);
    }
    void parses_wpt_cases() {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, expected);
        QCOMPARE(parse_flat(input), expected);
    }

    // The figure, printed.
    void wpt_pass_count() {
        const QList<WptCase> cases = load_wpt_cases();
        const auto passed = std::count_if(cases.begin(), cases.end(), [](const WptCase& c) {
            return parse_flat(c.input) == c.expected;
        });
        qInfo("WPT urlencoded-parser-data: %lld/%lld form decodings as expected",
              static_cast<long long>(passed), static_cast<long long>(cases.size()));
        QCOMPARE(passed, cases.size());
    }

    void parses_router_cases_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("repeated name keeps order")
            << QByteArray("token=first&token=second")
            << QStringList{"token", "first", "token", "second"};
        QTest::newRow("encoded name") << QByteArray("%74oken=x") << QStringList{"token", "x"};
        QTest::newRow("plus is space") << QByteArray("a+b=c+d") << QStringList{"a b", "c d"};
        QTest::newRow("encoded plus is plus")
            << QByteArray("t=%2B%26%3D") << QStringList{"t", "+&="};
        QTest::newRow("first equals splits") << QByteArray("t=a=b") << QStringList{"t", "a=b"};
        QTest::newRow("no equals") << QByteArray("token") << QStringList{"token", ""};
        QTest::newRow("empty name") << QByteArray("=x") << QStringList{"", "x"};
        QTest::newRow("encoded invalid byte")
            << QByteArray("t=%FF") << QStringList{"t", kReplacement};
        QTest::newRow("raw invalid byte")
            << QByteArray("t=a\xFF") << QStringList{"t", "a" + kReplacement};
        QTest::newRow("truncated sequence")
            << QByteArray("t=%C3") << QStringList{"t", kReplacement};
        QTest::newRow("encoded surrogate")
            << QByteArray("t=%ED%A0%80") << QStringList{"t", kReplacement.repeated(3)};
        QTest::newRow("valid UTF-8")
            << QByteArray("t=%C3%A9%E2%82%AC") << QStringList{"t", QString::fromUtf8("é€")};
        QTest::newRow("NUL") << QByteArray("t=%00", 5) << QStringList{"t", QString(QChar(0))};
    }
    void parses_router_cases() {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, expected);
        QCOMPARE(parse_flat(input), expected);
    }

    void percent_decodes_bytes_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("plain") << QByteArray("abc") << QByteArray("abc");
        QTest::newRow("mixed case hex") << QByteArray("%4a%4A") << QByteArray("JJ");
        QTest::newRow("lone percent") << QByteArray("%") << QByteArray("%");
        QTest::newRow("one digit at end") << QByteArray("a%4") << QByteArray("a%4");
        QTest::newRow("bad digit") << QByteArray("%4g%%41") << QByteArray("%4g%A");
        QTest::newRow("high byte") << QByteArray("%ff") << QByteArray("\xFF");
        QTest::newRow("plus stays") << QByteArray("a+b") << QByteArray("a+b");
    }
    void percent_decodes_bytes() {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        const std::string decoded = url::percent_decode(input.toStdString());
        QCOMPARE(QByteArray::fromStdString(decoded), expected);
    }
};

QTEST_GUILESS_MAIN(FormUrlencodedTest)
#include "test_form_urlencoded.moc"
