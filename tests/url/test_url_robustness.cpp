// Hostile input: megabytes, NULs, invalid UTF-8 and random bytes. Results must be values
// (a URL or an error), and every URL produced must serialise to ASCII that parses back
// to the same URL.

#include <QtTest>

#include <algorithm>
#include <random>
#include <string>

#include "shell/url/url.h"

namespace {

constexpr std::size_t kLarge = 4 * 1024 * 1024;

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Empty when href is printable ASCII (spaces only in opaque paths) and parses back to
// itself; else the problem.
QString check_round_trip(const url::Url& url) {
    const std::string href = url.href();
    if (!std::all_of(href.begin(), href.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
        return "href is not printable ASCII";
    }
    const auto again = url::parse(href);
    if (!again)
        return "href does not parse: " + QString::fromStdString(again.error().describe());
    if (again->href() != href)
        return "href changes on reparsing";
    return {};
}

bool is_valid_utf8(const std::string& text) {
    return QString::fromStdString(text).toStdString() == text;
}

}  // namespace

class UrlRobustnessTest : public QObject {
    Q_OBJECT
  private slots:
    void handles_large_inputs_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<QByteArray>("href_prefix");
        auto row = [](const char* name, const std::string& input, bool parses, const char* prefix) {
            QTest::newRow(name) << QByteArray::fromStdString(input) << parses << QByteArray(prefix);
        };
        row("long domain", "http://" + std::string(kLarge, 'a'), true, "http://aaaa");
        row("long path", "http://h/" + repeat("seg/", kLarge / 4), true, "http://h/seg/seg/");
        row("many dot-dot segments", "http://h/a/" + repeat("../", kLarge / 3) + "b", true,
            "http://h/b");
        row("many encoded dot segments", "http://h/" + repeat("%2e%2E/.%2e/", kLarge / 12), true,
            "http://h/");
        row("many drive letters", "file:///" + repeat("C|/", kLarge / 3), true,
            "file:///C:/C|/C|/");
        row("long query", "http://h/?" + std::string(kLarge, '\''), true, "http://h/?%27%27");
        row("long userinfo", "http://" + repeat("u:p@", kLarge / 4) + "h/", true,
            "http://u:p%40u%3Ap%40");
        row("long opaque path", "sc:" + repeat("x ", kLarge / 2) + "?q", true, "sc:x x x");
        row("long non-ASCII fragment", "http://h/#" + repeat("\xC3\xA9", kLarge / 2), true,
            "http://h/#%C3%A9%C3%A9");
        row("long non-ASCII label", "http://" + repeat("\xC3\xA9", kLarge / 2) + "/", false, "");
        row("many non-ASCII labels", "http://" + repeat("\xC3\xA9.", 100000) + "x/", true,
            "http://xn--9ca.xn--9ca.");
        row("many labels between ideographic full stops",
            "http://" + repeat("\xC3\xA9\xE3\x80\x82", 100000) + "x/", true,
            "http://xn--9ca.xn--9ca.");
        // "1." each (U+2488); refused rather than handed to IDNA, whose cost would grow with
        // the square of the length.
        row("many labels from digit full stops",
            "http://" + repeat("\xC3\xA9\xE2\x92\x88", kLarge / 5) + "/", false, "");
        row("long encoded label", "http://xn--" + std::string(kLarge, 'a') + "/", false, "");
        row("many IPv4 dots", "http://" + repeat("1.", kLarge / 2), false, "");
        row("long IPv4 number", "http://0x" + std::string(kLarge, 'f'), false, "");
        row("long IPv6", "http://[" + repeat("1:", kLarge / 2) + "]/", false, "");
        row("long port", "http://h:" + std::string(kLarge, '0') + "80/", true, "http://h/");
        row("only slashes", "http:" + std::string(kLarge, '\\'), false, "");
        row("only letters", std::string(kLarge, 'a'), false, "");
        row("only tabs", std::string(kLarge, '\t'), false, "");
    }
    void handles_large_inputs() {
        QFETCH(QByteArray, input);
        QFETCH(bool, parses);
        QFETCH(QByteArray, href_prefix);
        const auto result = url::parse(std::string_view(input.constData(), input.size()));
        QCOMPARE(result.has_value(), parses);
        if (!parses) {
            QVERIFY(!result.error().describe().empty());
            return;
        }
        QVERIFY(QByteArray::fromStdString(result->href()).startsWith(href_prefix));
        const QString problem = check_round_trip(*result);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void handles_nul_and_invalid_utf8_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("href");  // empty: failure expected
        QTest::newRow("NUL in path") << QByteArray("http://h/a\0b", 12) << "http://h/a%00b";
        QTest::newRow("leading NUL is trimmed") << QByteArray("\0http://h/", 10) << "http://h/";
        QTest::newRow("NUL in domain") << QByteArray("http://a\0b/", 11) << "";
        QTest::newRow("encoded NUL in domain") << QByteArray("http://a%00b/") << "";
        QTest::newRow("NUL in opaque host") << QByteArray("sc://a\0b/", 9) << "";
        QTest::newRow("NUL in opaque path") << QByteArray("sc:a\0b", 6) << "sc:a%00b";
        QTest::newRow("invalid byte in path")
            << QByteArray("http://h/\xFF") << "http://h/%EF%BF%BD";
        QTest::newRow("truncated sequence in query")
            << QByteArray("http://h/?\xF0\x9F\x98") << "http://h/?%EF%BF%BD";
        QTest::newRow("tab inside broken sequence")
            << QByteArray("http://h/\xC3\t\xA9") << "http://h/%EF%BF%BD%EF%BF%BD";
        QTest::newRow("overlong encoding")
            << QByteArray("http://h/\xC0\xAF") << "http://h/%EF%BF%BD%EF%BF%BD";
        QTest::newRow("invalid byte in host") << QByteArray("http://\xFF/") << "";
        QTest::newRow("encoded invalid byte in host") << QByteArray("http://a%FF/") << "";
        QTest::newRow("invalid byte in opaque host")
            << QByteArray("sc://\xFF/") << "sc://%EF%BF%BD/";
        QTest::newRow("valid non-ASCII host")
            << QByteArray("http://\xC3\xA9.example/") << "http://xn--9ca.example/";
    }
    void handles_nul_and_invalid_utf8() {
        QFETCH(QByteArray, input);
        QFETCH(QString, href);
        const auto result = url::parse(std::string_view(input.constData(), input.size()));
        QCOMPARE(result.has_value(), !href.isEmpty());
        if (result)
            QCOMPARE(QString::fromStdString(result->href()), href);
    }

    void survives_random_bytes_data() {
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<QByteArray>("alphabet");  // empty: any byte
        const QByteArray url_chars = "/\\?#@:[].%2eEfF0x:% \t|aA\xC3\xA9\xFF";
        QTest::newRow("bytes") << QByteArray() << QByteArray();
        QTest::newRow("special URL, any bytes") << QByteArray("http://") << QByteArray();
        QTest::newRow("special URL, URL characters") << QByteArray("https://") << url_chars;
        QTest::newRow("non-special URL") << QByteArray("sc:") << url_chars;
        QTest::newRow("file URL") << QByteArray("file:") << url_chars;
    }
    void survives_random_bytes() {
        QFETCH(QByteArray, prefix);
        QFETCH(QByteArray, alphabet);
        std::mt19937 random(20240611);
        const url::Url base = *url::parse("https://user:pw@base.example:8080/a/b?q#f");
        qsizetype parsed = 0;
        for (int round = 0; round < 3000; ++round) {
            std::string input = prefix.toStdString();
            const std::size_t length = random() % 64;
            for (std::size_t i = 0; i < length; ++i) {
                input.push_back(alphabet.isEmpty()
                                    ? static_cast<char>(random())
                                    : alphabet[static_cast<qsizetype>(random() % alphabet.size())]);
            }
            for (const url::Url* against : {static_cast<const url::Url*>(nullptr), &base}) {
                const auto result = url::parse(input, against);
                if (!result) {
                    QVERIFY(!result.error().describe().empty());
                    continue;
                }
                ++parsed;
                const QString problem = check_round_trip(*result);
                QVERIFY2(problem.isEmpty(),
                         qPrintable(problem + " for input " +
                                    QByteArray::fromStdString(input).toPercentEncoding()));
            }
        }
        QVERIFY(parsed > 0);
    }

    void decodes_random_forms() {
        std::mt19937 random(7);
        const QByteArray alphabet = "a=&+%2C3\xC3\xA9\xFF\x80";
        for (int round = 0; round < 3000; ++round) {
            std::string input;
            const std::size_t length = random() % 48;
            for (std::size_t i = 0; i < length; ++i) {
                input.push_back(alphabet[static_cast<qsizetype>(random() % alphabet.size())]);
            }
            const auto pairs = url::parse_form_urlencoded(input);
            // One pair per non-empty "&"-separated piece, all of it valid UTF-8.
            const auto pieces = QByteArray::fromStdString(input).split('&');
            const auto non_empty = std::count_if(pieces.begin(), pieces.end(),
                                                 [](const QByteArray& p) { return !p.isEmpty(); });
            QCOMPARE(static_cast<qsizetype>(pairs.size()), static_cast<qsizetype>(non_empty));
            for (const auto& [name, value] : pairs) {
                QVERIFY(is_valid_utf8(name));
                QVERIFY(is_valid_utf8(value));
            }
        }
        const std::string large = repeat("k=%E2%82%AC+v&", kLarge / 14);
        const auto pairs = url::parse_form_urlencoded(large);
        QCOMPARE(pairs.size(), kLarge / 14);
        QCOMPARE(pairs.back().first, std::string("k"));
        QCOMPARE(pairs.back().second, std::string("\xE2\x82\xAC v"));
    }
};

QTEST_GUILESS_MAIN(UrlRobustnessTest)
#include "test_url_robustness.moc"
