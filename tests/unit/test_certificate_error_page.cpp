#include <QtTest>

#include <optional>
#include <string>

#include "shell/network_auth/certificate_error_page.h"

using shell::network_auth::CertificateProblem;
using shell::network_auth::SeenCertificateError;

Q_DECLARE_METATYPE(std::optional<SeenCertificateError>)

namespace {

const std::string kAddress = "https://meet.example.com:8443/room/7";
const std::string kCertutil =
    "certutil -d sql:$HOME/.pki/nssdb -A -t &quot;C,,&quot; -n &quot;Company CA&quot; -i "
    "company-ca.crt";

QString page_of(const CertificateProblem& problem, bool retry_sees_new_trust = false) {
    return QString::fromStdString(
        shell::network_auth::certificate_error_page("Meet", problem, retry_sees_new_trust));
}

}  // namespace

class CertificateErrorPageTest : public QObject {
    Q_OBJECT
  private slots:
    // A failed load takes the issuer from the engine's certificate error of the same address
    // only.
    void the_failed_load_finds_its_certificate_error_data() {
        QTest::addColumn<std::optional<SeenCertificateError>>("seen");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("issuer");
        QTest::newRow("the same address")
            << std::optional(SeenCertificateError{kAddress, -202, "untrusted", "Test CA"}) << -202
            << "Test CA";
        QTest::newRow("another address: a sub-resource or an earlier page")
            << std::optional(
                   SeenCertificateError{"https://cdn.example.com/a.js", -200, "name", "Other CA"})
            << -201 << "";
        QTest::newRow("none seen") << std::optional<SeenCertificateError>() << -201 << "";
    }
    void the_failed_load_finds_its_certificate_error() {
        QFETCH(std::optional<SeenCertificateError>, seen);
        QFETCH(int, code);
        QFETCH(QString, issuer);
        const CertificateProblem problem = shell::network_auth::problem_for_failed_load(
            "meet.example.com:8443", kAddress, -201, "ERR_CERT_DATE_INVALID", seen);
        QCOMPARE(problem.code, code);
        QCOMPARE(QString::fromStdString(problem.issuer), issuer);
        QCOMPARE(problem.host, std::string("meet.example.com:8443"));
        QCOMPARE(problem.address, kAddress);
    }

    void the_page_tells_why_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("trust_help");
        QTest::newRow("an authority not trusted")
            << -202 << "its certificate was issued by an authority this computer does not trust."
            << true;
        QTest::newRow("another name")
            << -200 << "its certificate was issued for another name." << false;
        QTest::newRow("expired") << -201 << "its certificate has expired or is not valid yet."
                                 << false;
        QTest::newRow("revoked") << -206 << "its certificate has been revoked by its issuer."
                                 << false;
        QTest::newRow("anything else: the engine's words")
            << -217 << "its certificate was refused: Known interception &lt;blocked&gt;." << false;
    }
    void the_page_tells_why() {
        QFETCH(int, code);
        QFETCH(QString, reason);
        QFETCH(bool, trust_help);
        const QString page = page_of(
            {"meet.example.com", code, "Known interception <blocked>", "Test CA", kAddress});
        QVERIFY(page.contains(QStringLiteral("<h1>The service's certificate is not trusted</h1>")));
        QVERIFY2(page.contains(
                     QStringLiteral("Meet did not connect to <strong>meet.example.com</strong>: ") +
                     reason),
                 qPrintable(page));
        QVERIFY(page.contains(QStringLiteral("issued by <strong>Test CA</strong>.")));
        // Only a missing authority is cured by adding one.
        QCOMPARE(page.contains(QString::fromStdString(kCertutil)), trust_help);
        QCOMPARE(page.contains(QStringLiteral("<code>~/.pki/nssdb</code>")), trust_help);
    }

    void the_page_offers_retry_and_no_way_past() {
        const QString page = page_of({"meet.example.com", -202, "", "", kAddress});
        QVERIFY(page.contains(QStringLiteral("The certificate's issuer is not known.")));
        QVERIFY(page.contains(
            QStringLiteral("autofocus data-address=\"https://meet.example.com:8443/room/7\" "
                           "onclick=\"location.replace(this.dataset.address)\">Retry</button>")));
        QCOMPARE(page.count(QStringLiteral("<button")), 1);
        // The only script: the button takes the focus before the load ends.
        QCOMPARE(page.count(QStringLiteral("<script>")), 1);
        QVERIFY(page.contains(
            QStringLiteral("<script>document.querySelector(\"button\").focus()</script>")));
        QVERIFY(page.contains(QStringLiteral("only after a restart")));
        QVERIFY(!page_of({"meet.example.com", -202, "", "", kAddress}, true)
                     .contains(QStringLiteral("restart")));
        QVERIFY(page_of({"meet.example.com", -202, "", "", kAddress}, true)
                    .contains(QStringLiteral("Then press Retry.")));
    }

    // The host, the issuer and the address come from outside: they stay text.
    void outside_text_stays_text() {
        const QString page = page_of({"<img src=x onerror=alert(1)>", -202, "",
                                      "Evil\" CA <script>alert(1)</script>",
                                      "https://x.example/?a=1&b=\"'><script>x</script>"});
        QCOMPARE(page.count(QStringLiteral("<script>")), 1);
        QVERIFY(!page.contains(QStringLiteral("<script>alert")));
        QVERIFY(!page.contains(QStringLiteral("<script>x")));
        QVERIFY(!page.contains(QStringLiteral("<img")));
        QVERIFY(page.contains(QStringLiteral(
            "<strong>Evil&quot; CA &lt;script&gt;alert(1)&lt;/script&gt;</strong>")));
        QVERIFY(page.contains(QStringLiteral(
            "data-address=\"https://x.example/?a=1&amp;b=&quot;&#39;&gt;&lt;script&gt;x&lt;/"
            "script&gt;\"")));
    }
};

QTEST_APPLESS_MAIN(CertificateErrorPageTest)
#include "test_certificate_error_page.moc"
