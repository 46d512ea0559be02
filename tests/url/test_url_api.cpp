// The parts of the API the shell's router reads, and the errors it reports.

#include <QtTest>

#include <optional>
#include <string>

#include "shell/url/url.h"

namespace {

QVariant optional_text(const std::optional<std::string>& text) {
    return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

QVariant none() {
    return QVariant();
}

url::Url parse_or_fail(const char* input) {
    auto result = url::parse(input);
    if (!result)
        qFatal("%s: %s", input, result.error().describe().c_str());
    return *result;
}

}  // namespace

class UrlApiTest : public QObject {
    Q_OBJECT
  private slots:
    // Raw record parts: host, query and fragment tell "absent" from "empty".
    void exposes_raw_parts_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QVariant>("host");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QVariant>("query");
        QTest::addColumn<QVariant>("fragment");
        QTest::addColumn<bool>("opaque");

        QTest::newRow("router: opaque path")
            << "solvarinde:auth/done?token=x"
            << "solvarinde" << none() << "auth/done" << QVariant("token=x") << none() << true;
        QTest::newRow("router: scheme is lower-cased")
            << "SOLVARINDE://auth/done"
            << "solvarinde" << QVariant("auth") << "/done" << none() << none() << false;
        QTest::newRow("router: opaque host keeps case")
            << "solvarinde://AUTH/done"
            << "solvarinde" << QVariant("AUTH") << "/done" << none() << none() << false;
        QTest::newRow("router: fragment") << "solvarinde://auth/done?token=x#top"
                                          << "solvarinde" << QVariant("auth") << "/done"
                                          << QVariant("token=x") << QVariant("top") << false;
        QTest::newRow("special host is lower-cased")
            << "HTTPS://Meet.Example/Room"
            << "https" << QVariant("meet.example") << "/Room" << none() << none() << false;
        QTest::newRow("empty query and fragment")
            << "https://a/?#"
            << "https" << QVariant("a") << "/" << QVariant("") << QVariant("") << false;
        QTest::newRow("empty host") << "sc:///x"
                                    << "sc" << QVariant("") << "/x" << none() << none() << false;
        QTest::newRow("file localhost")
            << "file://localhost/C:/x"
            << "file" << QVariant("") << "/C:/x" << none() << none() << false;
        QTest::newRow("IPv6 host")
            << "http://[0:0::1]:8080/"
            << "http" << QVariant("[::1]") << "/" << none() << none() << false;
        QTest::newRow("IPv4 host from hex")
            << "http://0x7f.1/"
            << "http" << QVariant("127.0.0.1") << "/" << none() << none() << false;
        QTest::newRow("dot segments")
            << "http://a/b/./c/%2E%2e/d"
            << "http" << QVariant("a") << "/b/d" << none() << none() << false;
    }
    void exposes_raw_parts() {
        QFETCH(QString, input);
        const auto url = url::parse(input.toStdString());
        QVERIFY2(url.has_value(), url ? "" : url.error().describe().c_str());
        QTEST(QString::fromUtf8(url->scheme().data(), url->scheme().size()), "scheme");
        QTEST(optional_text(url->host()), "host");
        QTEST(QString::fromStdString(url->path()), "path");
        QTEST(optional_text(url->query()), "query");
        QTEST(optional_text(url->fragment()), "fragment");
        QTEST(url->has_opaque_path(), "opaque");
    }

    void keeps_the_port_unless_default() {
        const url::Url with_default = parse_or_fail("https://a:443/");
        QCOMPARE(with_default.port_number(), std::nullopt);
        QCOMPARE(with_default.port(), std::string());
        const url::Url explicit_port = parse_or_fail("https://a:08443/");
        QCOMPARE(explicit_port.port_number(), std::optional<std::uint16_t>(8443));
        QCOMPARE(explicit_port.host_and_port(), std::string("a:8443"));
        QCOMPARE(explicit_port.hostname(), std::string("a"));
    }

    void resolves_against_a_base() {
        const url::Url base = parse_or_fail("solvarinde://auth/callback/step?x=1#f");
        const auto relative = url::parse("../done?token=y", &base);
        QVERIFY(relative.has_value());
        QCOMPARE(relative->href(), std::string("solvarinde://auth/done?token=y"));
        const auto fragment_only = url::parse("#g", &base);
        QVERIFY(fragment_only.has_value());
        QCOMPARE(fragment_only->href(), std::string("solvarinde://auth/callback/step?x=1#g"));

        const url::Url opaque = parse_or_fail("solvarinde:auth/done");
        QCOMPARE(url::parse("#top", &opaque)->href(), std::string("solvarinde:auth/done#top"));
        QCOMPARE(url::parse("other", &opaque).error().code, url::ErrorCode::MissingScheme);
    }

    void reports_errors_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("description");
        using url::ErrorCode;
        QTest::newRow("relative without base")
            << QByteArray("auth/done") << int(ErrorCode::MissingScheme) << "missing scheme";
        QTest::newRow("empty") << QByteArray("") << int(ErrorCode::MissingScheme)
                               << "missing scheme";
        QTest::newRow("no host") << QByteArray("https://") << int(ErrorCode::HostMissing)
                                 << "missing host";
        QTest::newRow("credentials without host")
            << QByteArray("https://user@/") << int(ErrorCode::HostMissing) << "missing host";
        QTest::newRow("port letters")
            << QByteArray("https://a:8x/") << int(ErrorCode::InvalidPort) << "invalid port";
        QTest::newRow("port too big") << QByteArray("https://a:65536/")
                                      << int(ErrorCode::PortOutOfRange) << "port out of range";
        QTest::newRow("IPv4 part too big")
            << QByteArray("https://1.2.3.256/") << int(ErrorCode::InvalidIpv4) << "invalid host";
        QTest::newRow("IPv4 too many parts")
            << QByteArray("https://1.2.3.4.5/") << int(ErrorCode::InvalidIpv4) << "invalid host";
        QTest::newRow("IPv6 unclosed")
            << QByteArray("https://[::1/") << int(ErrorCode::InvalidIpv6) << "invalid host";
        QTest::newRow("IPv6 two compressions")
            << QByteArray("https://[1::2::3]/") << int(ErrorCode::InvalidIpv6) << "invalid host";
        QTest::newRow("space in domain")
            << QByteArray("https://a%20b/") << int(ErrorCode::DomainInvalidCodePoint)
            << "invalid host";
        QTest::newRow("space in opaque host")
            << QByteArray("solvarinde://a b/") << int(ErrorCode::HostInvalidCodePoint)
            << "invalid host";
        QTest::newRow("bad punycode")
            << QByteArray("https://xn--a/") << int(ErrorCode::DomainToAscii) << "invalid host";
        QTest::newRow("disallowed code point") << QByteArray("https://a\xEF\xBF\xBD/")
                                               << int(ErrorCode::DomainToAscii) << "invalid host";
    }
    void reports_errors() {
        QFETCH(QByteArray, input);
        QFETCH(int, code);
        QFETCH(QString, description);
        const auto result = url::parse(std::string_view(input.constData(), input.size()));
        QVERIFY(!result.has_value());
        QCOMPARE(int(result.error().code), code);
        QVERIFY2(QString::fromStdString(result.error().describe()).startsWith(description),
                 result.error().describe().c_str());
    }
};

QTEST_GUILESS_MAIN(UrlApiTest)
#include "test_url_api.moc"
