// Every case of the web-platform-tests URL data: failure or all getters, one row each.

#include <QJsonObject>
#include <QtTest>

#include <optional>
#include <string>
#include <utility>

#include "shell/url/url.h"
#include "wpt_data.h"

class UrlWptTest : public QObject {
    Q_OBJECT
  private slots:
    void data_is_complete() {
        qsizetype cases = 0;
        for (const QJsonValue& entry : url_test::load_wpt_array("urltestdata.json")) {
            cases += entry.isObject() ? 1 : 0;
        }
        QCOMPARE(cases, 866);
    }

    void parses_like_a_browser_data() {
        QTest::addColumn<QJsonObject>("expected");
        qsizetype index = 0;
        for (const QJsonValue& entry : url_test::load_wpt_array("urltestdata.json")) {
            if (!entry.isObject())
                continue;  // comments
            const QJsonObject test_case = entry.toObject();
            QTest::newRow(url_test::row_name(index++, test_case["input"].toString())) << test_case;
        }
    }

    void parses_like_a_browser() {
        QFETCH(QJsonObject, expected);
        std::optional<url::Url> base;
        if (expected["base"].isString()) {
            auto parsed_base = url::parse(url_test::to_utf8(expected["base"].toString()));
            QVERIFY2(parsed_base.has_value(), "the base URL must parse");
            base = std::move(*parsed_base);
        }
        const auto result =
            url::parse(url_test::to_utf8(expected["input"].toString()), base ? &*base : nullptr);

        if (expected["failure"].toBool()) {
            QVERIFY2(
                !result.has_value(),
                result ? qPrintable("parsed as " + QString::fromStdString(result->href())) : "");
            return;
        }
        QVERIFY2(result.has_value(), result ? "" : result.error().describe().c_str());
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
            if (actual != wanted) {
                QFAIL(qPrintable(
                    QStringLiteral("%1: got \"%2\", want \"%3\"").arg(name, actual, wanted)));
            }
        }
    }
};

QTEST_GUILESS_MAIN(UrlWptTest)
#include "test_url_wpt.moc"
