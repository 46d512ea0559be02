// The IDNA test data, run the way browsers' test harness runs it: each input as the
// host of "https://<input>/x". A null output means the URL must fail to parse. Then the
// cases the data does not reach: the options the URL Standard sets, and long domains,
// which the library hands to ICU in pieces.

#include <QJsonObject>
#include <QtTest>

#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <string>

#include "shell/url/url.h"
#include "wpt_data.h"

namespace {

// Cases that miss because ICU's Unicode data differs from the test data's (Unicode 15.1,
// the version whose mapping changes the data exercises), each with the difference that
// explains it. Debian 12's ICU 72 has Unicode 15.0; the library applies 15.1's mapping
// changes on top, so nothing misses there. A newer ICU whose Unicode data changes a case
// makes it miss here first: name it below, with the Unicode version and the change.
struct ExpectedMiss {
    const char* input;   // UTF-8, as in the data
    const char* reason;  // e.g. "Unicode 16.0 maps U+XXXX to ..., the data's 15.1 to ..."
};
const QList<ExpectedMiss> kExpectedMisses = {};

const ExpectedMiss* find_expected_miss(const QString& input) {
    for (const ExpectedMiss& miss : kExpectedMisses) {
        if (QString::fromUtf8(miss.input) == input)
            return &miss;
    }
    return nullptr;
}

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

QByteArray icu_unicode_version() {
    UVersionInfo version;
    u_getUnicodeVersion(version);
    char text[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(version, text);
    return text;
}

std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// One label of n distinct CJK ideographs, spread so that Punycode needs about three
// bytes for each.
std::string cjk_label(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        const char32_t c = 0x4E00 + static_cast<char32_t>(i) * 7919 % 20000;
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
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
        // An expected miss that passes is reported as XPASS, a failure.
        if (const ExpectedMiss* miss = find_expected_miss(input))
            QEXPECT_FAIL("", miss->reason, Continue);
        const QString problem = check_case(input, output);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // The figure, printed; any change in the number of passes fails.
    void pass_count() {
        const QList<IdnaCase> cases = load_cases();
        QCOMPARE(cases.size(), 2621);
        qsizetype passed = 0;
        qsizetype misses_in_data = 0;
        for (const IdnaCase& test_case : cases) {
            passed += check_case(test_case.input, test_case.output).isEmpty() ? 1 : 0;
            misses_in_data += find_expected_miss(test_case.input) != nullptr ? 1 : 0;
        }
        const qsizetype expected_misses = kExpectedMisses.size();
        qInfo("IdnaTestV2 ToASCII: %lld/%lld pass, %lld expected misses (ICU's Unicode data: %s)",
              static_cast<long long>(passed), static_cast<long long>(cases.size()),
              static_cast<long long>(expected_misses), icu_unicode_version().constData());
        QCOMPARE(misses_in_data, expected_misses);  // every listed miss is a case of the data
        QCOMPARE(passed, cases.size() - expected_misses);
        QVERIFY(passed >= 0.99 * static_cast<double>(cases.size()));
    }

    void url_options_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("host");           // empty: must fail
        const std::string filler = repeat("a.", 3000);  // longer than one piece
        auto row = [](const char* name, const std::string& input, const std::string& host) {
            QTest::newRow(name) << QByteArray::fromStdString(input)
                                << QByteArray::fromStdString(host);
        };
        // CheckHyphens off, but a decoded label must not look encoded.
        row("hyphens at both ends", "-\xC3\xA9-", "xn-----bja");
        row("hyphens 3 and 4", "ab--\xC3\xA9", "xn--ab---epa");
        row("hyphens 3 and 4, encoded", "xn--ab--c-fsa", "xn--ab--c-fsa");
        row("decodes to xn--", "xn--xn--a-fsa", "");
        row("decodes to ASCII", "xn--ascii-", "");
        // VerifyDnsLength off.
        row("empty label", "\xC3\xA9..a", "xn--9ca..a");
        row("label over 63 bytes", "\xC3\xA9" + std::string(70, 'a'),
            "xn--" + std::string(70, 'a') + "-9cg");
        row("ideographic full stop",
            "\xC3\xA9\xE3\x80\x82"
            "a",
            "xn--9ca.a");
        // The bidi rule applies across the whole domain, also when it is long.
        row("bidi rule broken", "\xD7\x90.1x", "");
        row("bidi rule broken in a later piece", "\xD7\x90." + filler + "1x", "");
        row("bidi rule broken in an earlier piece", "1x." + filler + "\xD7\x90", "");
        row("long bidi domain", "\xD7\x90." + filler + "x", "xn--4db." + filler + "x");
        row("long domain without right-to-left labels", "1x." + filler + "\xC3\xA9",
            "1x." + filler + "xn--9ca");
    }
    void url_options() {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, host);
        const auto result = url::parse("https://" + input.toStdString() + "/x");
        QCOMPARE(result.has_value(), !host.isEmpty());
        if (result)
            QCOMPARE(QByteArray::fromStdString(result->hostname()), host);
    }

    // Punycode labels are capped so that every host produced parses again.
    void long_labels_round_trip() {
        qsizetype parsed = 0;
        for (const int n : {100, 300, 600, 900}) {
            const auto result = url::parse("https://" + cjk_label(n) + "/");
            if (!result)
                continue;
            ++parsed;
            const auto again = url::parse(result->href());
            QVERIFY2(again.has_value(), qPrintable(QString("%1 ideographs").arg(n)));
            QCOMPARE(again->href(), result->href());
        }
        QCOMPARE(parsed, 2);  // 100 and 300 ideographs; 600 and 900 are refused
    }
};

QTEST_GUILESS_MAIN(IdnaTest)
#include "test_idna.moc"
