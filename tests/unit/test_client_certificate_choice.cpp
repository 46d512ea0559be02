#include <QtTest>

#include <optional>
#include <string>
#include <vector>

#include "shell/network_auth/client_certificate_choice.h"

using shell::network_auth::ClientCertificateAnswer;
using shell::network_auth::ClientCertificateChoices;

namespace {

// A choice kept earlier in the run: a fingerprint, or none.
struct Kept {
    std::string host;
    int port;
    std::optional<std::string> fingerprint;
};

}  // namespace

Q_DECLARE_METATYPE(std::vector<Kept>)
Q_DECLARE_METATYPE(std::vector<std::string>)
Q_DECLARE_METATYPE(ClientCertificateAnswer::Kind)

class ClientCertificateChoiceTest : public QObject {
    Q_OBJECT
  private slots:
    void a_choice_stands_for_its_host_and_port_data() {
        QTest::addColumn<std::vector<Kept>>("kept");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<std::vector<std::string>>("offered");
        QTest::addColumn<ClientCertificateAnswer::Kind>("kind");
        QTest::addColumn<int>("index");
        using enum ClientCertificateAnswer::Kind;
        const std::vector<std::string> two{"aa", "bb"};
        const std::vector<Kept> chose_bb{{"meet.example.com", 443, "bb"}};

        QTest::newRow("nothing kept: ask")
            << std::vector<Kept>{} << "meet.example.com" << 443 << two << Ask << 0;
        QTest::newRow("the same service: the kept one, where it is offered now")
            << chose_bb << "meet.example.com" << 443 << std::vector<std::string>{"bb", "aa"} << Send
            << 0;
        QTest::newRow("another port is another service")
            << chose_bb << "meet.example.com" << 8443 << two << Ask << 0;
        QTest::newRow("another host is another service")
            << chose_bb << "sso.example.com" << 443 << two << Ask << 0;
        QTest::newRow("none was chosen: none again")
            << std::vector<Kept>{{"meet.example.com", 443, std::nullopt}} << "meet.example.com"
            << 443 << two << SendNone << 0;
        QTest::newRow("the kept one is no longer offered: ask again")
            << chose_bb << "meet.example.com" << 443 << std::vector<std::string>{"aa"} << Ask << 0;
        QTest::newRow("a later choice replaces an earlier one")
            << std::vector<Kept>{{"meet.example.com", 443, std::nullopt},
                                 {"meet.example.com", 443, "bb"}}
            << "meet.example.com" << 443 << two << Send << 1;
    }
    void a_choice_stands_for_its_host_and_port() {
        QFETCH(std::vector<Kept>, kept);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(std::vector<std::string>, offered);
        QFETCH(ClientCertificateAnswer::Kind, kind);
        QFETCH(int, index);
        ClientCertificateChoices choices;
        for (const Kept& choice : kept) {
            choices.keep(choice.host, choice.port, choice.fingerprint);
        }
        const ClientCertificateAnswer answer = choices.answer(host.toStdString(), port, offered);
        QCOMPARE(answer.kind, kind);
        if (kind == ClientCertificateAnswer::Send) {
            QCOMPARE(answer.index, static_cast<std::size_t>(index));
        }
    }

    void a_line_shows_subject_issuer_and_expiry() {
        QCOMPARE(
            shell::network_auth::certificate_line({"Ada Lovelace", "Company CA", "2027-02-03"}),
            std::string("Ada Lovelace (issued by Company CA, expires 2027-02-03)"));
    }
};

QTEST_APPLESS_MAIN(ClientCertificateChoiceTest)
#include "test_client_certificate_choice.moc"
