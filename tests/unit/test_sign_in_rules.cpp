#include <QtTest>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/document/document_tracker.h"
#include "shell/network_auth/credential_key.h"
#include "shell/network_auth/question_rules.h"
#include "shell/network_auth/sign_in_policy.h"
#include "shell/network_auth/sign_in_text.h"

using shell::DocumentTracker;
using namespace shell::network_auth;

namespace {

const std::string kProxy = "proxy 10.0.0.1:3128";
const std::string kOther = "proxy other:8080";

// One step of a run: the engine asks (with the reply expected), the keyring answers, the user
// answers (a credential or Cancel), the question is withdrawn, or a load starts. A credential
// is a user name and password; an empty user name stands for none.
struct Event {
    enum Kind { Asks, Stored, User, UserCancels, Withdrawn, Load } kind;
    std::string key;
    std::string user;
    std::string password;
    Reply reply;
    bool rejected;

    std::optional<Credential> credential() const {
        return user.empty() ? std::nullopt : std::optional(Credential{user, password});
    }
};

Event asks(Reply reply, std::string user = "", std::string password = "", bool rejected = false,
           std::string key = kProxy) {
    return {Event::Asks, std::move(key), std::move(user), std::move(password), reply, rejected};
}

Event happens(Event::Kind kind, std::string user = "", std::string password = "",
              std::string key = kProxy) {
    return {kind, std::move(key), std::move(user), std::move(password), Reply::Ask, false};
}

Challenge proxy(std::string host, int port, std::string realm = "") {
    return {Challenger::Proxy, std::move(host), port, "", std::move(realm)};
}

Challenge site(std::string origin, std::string realm) {
    return {Challenger::Site, "", 0, std::move(origin), std::move(realm)};
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<Event>)
Q_DECLARE_METATYPE(Challenge)
Q_DECLARE_METATYPE(std::optional<Credential>)
Q_DECLARE_METATYPE(Credential)

class SignInRulesTest : public QObject {
    Q_OBJECT
  private slots:
    void decides_each_request_data() {
        QTest::addColumn<std::vector<Event>>("events");
        using enum Reply;
        const Event user_alice = happens(Event::User, "alice", "secret");
        const Event cancel = happens(Event::UserCancels);
        QTest::newRow("the first request asks") << std::vector<Event>{asks(Ask), user_alice};
        QTest::newRow("each refusal asks once, with the user name kept")
            << std::vector<Event>{asks(Ask), user_alice, asks(Ask, "alice", "", true),
                                  happens(Event::User, "bob", "word"), asks(Ask, "bob", "", true)};
        QTest::newRow("a remembered credential is given once, then asks")
            << std::vector<Event>{happens(Event::Stored, "alice", "secret"),
                                  asks(Give, "alice", "secret"), asks(Ask, "alice", "", true)};
        QTest::newRow("the keyring holding nothing asks")
            << std::vector<Event>{happens(Event::Stored), asks(Ask)};
        QTest::newRow("a second request while asking waits for the answer")
            << std::vector<Event>{asks(Ask), asks(Join), asks(Join), user_alice};
        QTest::newRow("after Cancel, refused until a load of the user's") << std::vector<Event>{
            asks(Ask), cancel, asks(Refuse), asks(Refuse), happens(Event::Load), asks(Ask)};
        QTest::newRow("a withdrawn question asks again at the next request")
            << std::vector<Event>{asks(Ask), happens(Event::Withdrawn), asks(Ask)};
        QTest::newRow("keys are apart")
            << std::vector<Event>{asks(Ask),
                                  user_alice,
                                  asks(Ask, "", "", false, kOther),
                                  happens(Event::UserCancels, "", "", kOther),
                                  asks(Ask, "alice", "", true),
                                  asks(Refuse, "", "", false, kOther)};
    }
    void decides_each_request() {
        QFETCH(std::vector<Event>, events);
        SignInPolicy policy;
        int step = 0;
        for (const Event& event : events) {
            ++step;
            switch (event.kind) {
                case Event::Asks: {
                    const Decision decision = policy.challenged(event.key);
                    const Decision expected{event.reply, event.credential(), event.rejected};
                    QVERIFY2(decision == expected, qPrintable(QString::number(step)));
                    break;
                }
                case Event::Stored:
                    QVERIFY(policy.needs_lookup(event.key));
                    policy.looked_up(event.key, event.credential());
                    QVERIFY(!policy.needs_lookup(event.key));
                    break;
                case Event::User:
                    policy.answered(event.key, event.credential());
                    break;
                case Event::UserCancels:
                    policy.answered(event.key, std::nullopt);
                    break;
                case Event::Withdrawn:
                    policy.withdrawn(event.key);
                    break;
                case Event::Load:
                    policy.load_started();
                    break;
            }
        }
    }

    void looks_up_the_keyring_once_and_not_over_an_answer() {
        SignInPolicy policy;
        QVERIFY(policy.needs_lookup(kProxy));
        QCOMPARE(policy.challenged(kProxy).reply, Reply::Ask);
        QVERIFY(!policy.needs_lookup(kProxy));
        policy.answered(kProxy, Credential{"bob", "word"});
        // A late keyring answer does not replace the user's.
        policy.looked_up(kProxy, Credential{"alice", "secret"});
        QCOMPARE(policy.challenged(kProxy), (Decision{Reply::Ask, Credential{"bob", ""}, true}));
    }

    void keys_each_credential_data() {
        QTest::addColumn<Challenge>("a");
        QTest::addColumn<Challenge>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("proxy host without regard to case")
            << proxy("Proxy.Example", 3128) << proxy("proxy.example", 3128) << true;
        QTest::newRow("proxy realm does not count")
            << proxy("p", 3128, "one") << proxy("p", 3128, "two") << true;
        QTest::newRow("proxy port counts") << proxy("p", 3128) << proxy("p", 8080) << false;
        QTest::newRow("site realm counts")
            << site("https://a.example", "one") << site("https://a.example", "two") << false;
        QTest::newRow("site scheme counts")
            << site("http://a.example", "r") << site("https://a.example", "r") << false;
        QTest::newRow("site port counts")
            << site("https://a.example", "r") << site("https://a.example:8443", "r") << false;
        QTest::newRow("a proxy is not a site of the same name")
            << proxy("a.example", 80) << site("http://a.example", "") << false;
        QTest::newRow("site realm is case-sensitive")
            << site("https://a.example", "Team") << site("https://a.example", "team") << false;
        QTest::newRow("site host without regard to case")
            << site("https://A.example", "r") << site("https://a.example", "r") << true;
    }
    void keys_each_credential() {
        QFETCH(Challenge, a);
        QFETCH(Challenge, b);
        QFETCH(bool, same);
        QCOMPARE(credential_key(a) == credential_key(b), same);
    }

    void keeps_a_credential_as_one_secret_data() {
        QTest::addColumn<Credential>("credential");
        QTest::addColumn<bool>("kept");
        QTest::newRow("plain") << Credential{"alice", "secret"} << true;
        QTest::newRow("a password with a line break and a colon")
            << Credential{"dom\\alice", "a:b\nc"} << true;
        QTest::newRow("an empty password") << Credential{"alice", ""} << true;
        QTest::newRow("a user name with a line break") << Credential{"al\nice", "x"} << false;
    }
    void keeps_a_credential_as_one_secret() {
        QFETCH(Credential, credential);
        QFETCH(bool, kept);
        const auto secret = keyring_secret(credential);
        QCOMPARE(secret.has_value(), kept);
        if (kept) {
            QCOMPARE(credential_from_keyring(*secret), std::optional<Credential>(credential));
        }
        QCOMPARE(credential_from_keyring("no line break"), std::optional<Credential>());
    }

    void finds_the_proxys_port_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<int>("port");
        QTest::newRow("http_proxy for http") << "proxy.example"
                                             << "http" << 3128;
        QTest::newRow("https_proxy for https") << "secure.example"
                                               << "https" << 8443;
        QTest::newRow("no scheme, no port: 80") << "bare.example"
                                                << "http" << 80;
        QTest::newRow("host without regard to case") << "PROXY.example"
                                                     << "http" << 3128;
        QTest::newRow("another host: unknown") << "elsewhere"
                                               << "http" << 0;
        QTest::newRow("all_proxy after the scheme's own") << "all.example"
                                                          << "https" << 1080;
        QTest::newRow("IPv6") << "::1"
                              << "wss" << 9000;
    }
    void finds_the_proxys_port() {
        QFETCH(QString, host);
        QFETCH(QString, scheme);
        QFETCH(int, port);
        std::map<std::string, std::string> env = {
            {"http_proxy", "http://proxy.example:3128/"}, {"HTTP_PROXY", "bare.example"},
            {"https_proxy", "secure.example:8443"},       {"HTTPS_PROXY", "http://[::1]:9000"},
            {"ALL_PROXY", "socks5://all.example:1080"},
        };
        const auto variable = [&](const char* name) -> std::optional<std::string> {
            const auto found = env.find(name);
            return found == env.end() ? std::nullopt : std::optional(found->second);
        };
        QCOMPARE(proxy_port(host.toStdString(), scheme.toStdString(), variable), port);
    }

    void says_who_asks_data() {
        QTest::addColumn<Challenge>("challenge");
        QTest::addColumn<bool>("rejected");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("realm");
        QTest::addColumn<bool>("warns");
        QTest::addColumn<bool>("remember");
        QTest::newRow("proxy: host and port, and Remember")
            << proxy("10.0.0.1", 3128, "Corp") << false
            << "The proxy 10.0.0.1:3128 asks for a user name and password."
            << "It says: \u201cCorp\u201d" << false << true;
        QTest::newRow("proxy of unknown port, IPv6") << proxy("fd00::1", 0) << false
                                                     << "The proxy fd00::1 asks for a user name "
                                                        "and password."
                                                     << "" << false << true;
        QTest::newRow("plain http site warns; the realm stays as sent")
            << site("http://meet.test:8080", "<b>Team</b> & co") << false
            << "http://meet.test:8080 asks for a user name and password."
            << "It says: \u201c<b>Team</b> & co\u201d" << true << false;
        QTest::newRow("https site, refused") << site("https://meet.example", "r") << true
                                             << "https://meet.example asks for a user name and "
                                                "password."
                                             << "It says: \u201cr\u201d" << false << false;
    }
    void says_who_asks() {
        QFETCH(Challenge, challenge);
        QFETCH(bool, rejected);
        QFETCH(QString, question);
        QFETCH(QString, realm);
        QFETCH(bool, warns);
        QFETCH(bool, remember);
        const SignInText text = sign_in_text(challenge, rejected);
        QCOMPARE(QString::fromStdString(text.question), question);
        QCOMPARE(QString::fromStdString(text.realm), realm);
        QCOMPARE(QString::fromStdString(text.warning).contains("unencrypted"), warns);
        QCOMPARE(text.refused.empty(), !rejected);
        QCOMPARE(text.offer_remember, remember);
    }

    void a_question_stands_with_its_document_data() {
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("stands");
        QTest::newRow("nothing happened") << "" << true;
        QTest::newRow("same document: pushState") << "push" << true;
        QTest::newRow("a fragment") << "fragment" << true;
        QTest::newRow("another navigation asked for") << "request" << false;
        QTest::newRow("another document committed") << "commit" << false;
    }
    void a_question_stands_with_its_document() {
        QFETCH(QString, after);
        DocumentTracker tracker;
        // The engine tells of a navigation twice: as it is asked for, and as it starts.
        tracker.navigation_requested("https://a.example/");
        tracker.navigation_started("https://a.example/");
        tracker.navigation_finished("https://a.example/", true);
        const QuestionOwner owner = question_owner(tracker);
        if (after == "push") {
            tracker.address_changed("https://a.example/?x", "https://a.example/?x");
        } else if (after == "fragment") {
            tracker.navigation_requested("https://a.example/#f");
        } else if (after == "request") {
            tracker.navigation_requested("https://b.example/");
        } else if (after == "commit") {
            // Told only as it starts, as when no load was in progress.
            tracker.navigation_started("https://a.example/next");
            tracker.navigation_finished("https://a.example/next", true);
        }
        QTEST(question_stands(owner, tracker), "stands");
    }

    void the_proxy_page_holds_no_markup_of_its_inputs() {
        const std::string page =
            proxy_sign_in_page("Meet <x>", "p\"><script>", "https://a.example/?a=1&b=\"2\"");
        QVERIFY(page.find("<script>") == std::string::npos);
        QVERIFY(page.find("Meet &lt;x&gt;") != std::string::npos);
        QVERIFY(page.find("data-address=\"https://a.example/?a=1&amp;b=&quot;2&quot;\"") !=
                std::string::npos);
        QVERIFY(page.find("The proxy needs a sign-in") != std::string::npos);
        QVERIFY(page.find(">Retry</button>") != std::string::npos);
    }
};

QTEST_GUILESS_MAIN(SignInRulesTest)
#include "test_sign_in_rules.moc"
