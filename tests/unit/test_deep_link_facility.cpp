// The deep-link facility: the --open-url launch form, parsing of URL texts, the cold start's
// kept delivery, later deliveries, the current-link query and its command, and the declared
// scheme against the router's own constant.
#include <QtTest>

#include <memory>

#include "config/configuration.h"
#include "lib/deep_link_router.h"
#include "shell/api/command.h"
#include "shell/api/config.h"
#include "shell/app_runtime.h"
#include "shell/facilities/deep_link_facility.h"
#include "shell/facilities/single_instance_wire.h"

using Texts = std::vector<std::string>;

namespace {

Texts texts_of(const QStringList& list) {
    Texts texts;
    for (const QString& text : list) {
        texts.push_back(text.toStdString());
    }
    return texts;
}

QStringList hrefs(std::span<const url::Url> urls) {
    QStringList list;
    for (const url::Url& link : urls) {
        list << QString::fromStdString(link.href());
    }
    return list;
}

struct Deliveries {
    QList<QStringList> received;
    shell::OpenUrlHandler handler() {
        return [this](std::span<const url::Url> urls) { received << hrefs(urls); };
    }
};

shell::Config empty_config() {
    return shell::Config{};
}

shell::Result<> prepare(shell::DeepLinkFacilityImpl& facility, const Texts& arguments) {
    const shell::Config config = empty_config();
    return facility.prepare(shell::LaunchContext{config, arguments, "/home/ada"});
}

class RecordingResponder : public shell::Responder {
  public:
    void resolve(std::string json) override { answers.push_back("resolve:" + json); }
    void reject(std::string text) override { answers.push_back("reject:" + text); }
    std::vector<std::string> answers;
};

}  // namespace

class DeepLinkFacilityTest : public QObject {
    Q_OBJECT
  private slots:
    void open_url_launches_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("is_link_launch");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("program only") << QStringList{"solvarinde-meet"} << false << QStringList{};
        QTest::newRow("nothing at all") << QStringList{} << false << QStringList{};
        QTest::newRow("one link") << QStringList{"/usr/bin/solvarinde-meet", "--open-url",
                                                 "solvarinde://auth/done?token=a"}
                                  << true << QStringList{"solvarinde://auth/done?token=a"};
        QTest::newRow("several texts, kept in order")
            << QStringList{"solvarinde-meet", "--open-url", "b", "a", "--open-url"} << true
            << QStringList{"b", "a", "--open-url"};
        QTest::newRow("the flag alone")
            << QStringList{"solvarinde-meet", "--open-url"} << true << QStringList{};
        QTest::newRow("a link without the flag")
            << QStringList{"solvarinde-meet", "solvarinde://auth/done?token=a"} << false
            << QStringList{};
        QTest::newRow("the flag later on")
            << QStringList{"solvarinde-meet", "--verbose", "--open-url", "x"} << false
            << QStringList{};
        QTest::newRow("the flag as program path")
            << QStringList{"--open-url", "x"} << false << QStringList{};
        QTest::newRow("another spelling")
            << QStringList{"solvarinde-meet", "--open-url=x"} << false << QStringList{};
        QTest::newRow("capitals") << QStringList{"solvarinde-meet", "--OPEN-URL", "x"} << false
                                  << QStringList{};
    }
    void open_url_launches() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, is_link_launch);
        QFETCH(QStringList, texts);
        const auto found = shell::open_url_texts(texts_of(arguments));
        QCOMPARE(found.has_value(), is_link_launch);
        if (found) {
            QCOMPARE(*found, texts_of(texts));
        }
    }

    void texts_that_do_not_parse_are_dropped() {
        const Texts texts{"solvarinde://auth/done?token=a",
                          "",
                          "no scheme at all",
                          "http://[::1",
                          "https://exa mple.com/",
                          "file:///tmp/x",
                          "SOLVARINDE://auth/done?token=b",
                          "http://999.999.999.999/"};
        QCOMPARE(hrefs(shell::parse_open_urls(texts)),
                 (QStringList{"solvarinde://auth/done?token=a", "file:///tmp/x",
                              "solvarinde://auth/done?token=b"}));
    }

    void the_current_links_as_JSON() {
        QCOMPARE(shell::current_links_json(std::nullopt), std::string("null"));
        QCOMPARE(shell::current_links_json(std::vector<url::Url>{}), std::string("[]"));
        const Texts texts{"solvarinde://auth/done?token=a", "solvarinde://a/b\\c\"d",
                          "https://meet.example/é"};
        QCOMPARE(shell::current_links_json(shell::parse_open_urls(texts)),
                 std::string("[\"solvarinde://auth/done?token=a\",\"solvarinde://a/b\\\\c%22d\","
                             "\"https://meet.example/%C3%A9\"]"));
    }

    void a_cold_start_keeps_its_links_until_the_router_is_attached() {
        shell::DeepLinkFacilityImpl facility;
        QVERIFY(
            prepare(facility, {"solvarinde-meet", "--open-url", "solvarinde://auth/done?token=a",
                               ":: not a url", "solvarinde://auth/done?token=b"})
                .has_value());
        QCOMPARE(hrefs(*facility.current()),
                 (QStringList{"solvarinde://auth/done?token=a", "solvarinde://auth/done?token=b"}));

        // A later --open-url launch before the router is attached waits behind the first.
        QVERIFY(facility.take_launch(
            {{"solvarinde-meet", "--open-url", "solvarinde://auth/done?token=c"}, "/"}));

        Deliveries deliveries;
        facility.on_open_url(deliveries.handler());
        QCOMPARE(deliveries.received, (QList<QStringList>{{"solvarinde://auth/done?token=a",
                                                           "solvarinde://auth/done?token=b"},
                                                          {"solvarinde://auth/done?token=c"}}));

        // Delivered once only, and the launch's own links stay the current ones.
        deliveries.received.clear();
        facility.on_open_url(deliveries.handler());
        QVERIFY(deliveries.received.isEmpty());
        QCOMPARE(hrefs(*facility.current()),
                 (QStringList{"solvarinde://auth/done?token=a", "solvarinde://auth/done?token=b"}));
    }

    void a_plain_start_has_no_current_link() {
        for (const Texts& arguments :
             {Texts{"solvarinde-meet"}, Texts{"solvarinde-meet", "solvarinde://auth/done?token=a"},
              Texts{"solvarinde-meet", "--open-url"},
              Texts{"solvarinde-meet", "--open-url", "not a url"}}) {
            shell::DeepLinkFacilityImpl facility;
            QVERIFY(prepare(facility, arguments).has_value());
            QVERIFY(!facility.current().has_value());
            Deliveries deliveries;
            facility.on_open_url(deliveries.handler());
            QVERIFY(deliveries.received.isEmpty());
        }
    }

    void later_link_launches_are_one_delivery_each() {
        shell::DeepLinkFacilityImpl facility;
        QVERIFY(prepare(facility, {"solvarinde-meet"}).has_value());
        Deliveries deliveries;
        facility.on_open_url(deliveries.handler());

        QVERIFY(facility.take_launch({{"/usr/bin/solvarinde-meet", "--open-url",
                                       "file:///etc/passwd", "solvarinde://auth/done?token=x"},
                                      "/"}));
        QVERIFY(facility.take_launch({{"solvarinde-meet", "--open-url", "%%"}, "/"}));
        // Not a link launch: that is the hand-over handler's. The flag without a link is how
        // the desktop entry starts the program from a menu.
        QVERIFY(!facility.take_launch({{"solvarinde-meet", "--open-url"}, "/"}));
        QVERIFY(
            !facility.take_launch({{"solvarinde-meet", "solvarinde://auth/done?token=y"}, "/"}));
        QVERIFY(!facility.take_launch({{"solvarinde-meet"}, "/"}));

        QCOMPARE(deliveries.received,
                 (QList<QStringList>{{"file:///etc/passwd", "solvarinde://auth/done?token=x"}}));
        // Later launches do not change what started the program.
        QVERIFY(!facility.current().has_value());
    }

    void the_current_link_command_answers_through_the_responder() {
        shell::AppRuntime::Hooks hooks;
        hooks.facilities.push_back(shell::make_deep_link_facility());
        auto* facility = static_cast<shell::DeepLinkFacilityImpl*>(hooks.facilities[0].get());
        QVERIFY(
            prepare(*facility, {"solvarinde-meet", "--open-url", "solvarinde://auth/done?token=a"})
                .has_value());
        shell::AppRuntime runtime(empty_config(), std::move(hooks));
        QVERIFY(runtime.setup_facilities().has_value());
        QCOMPARE(&runtime.deep_link(), static_cast<shell::DeepLinkFacility*>(facility));

        const auto& commands = runtime.facility_commands();
        QVERIFY(commands.contains("deep-link/current"));
        auto responder = std::make_shared<RecordingResponder>();
        commands.at("deep-link/current")(
            runtime, shell::Invocation{"deep-link/current", "{}", "main", responder}, {});
        QCOMPARE(responder->answers,
                 std::vector<std::string>{"resolve:[\"solvarinde://auth/done?token=a\"]"});

        // A call without a responder is harmless.
        commands.at("deep-link/current")(
            runtime, shell::Invocation{"deep-link/current", "{}", "main", nullptr}, {});
    }

    void the_current_link_command_answers_null_without_a_link() {
        shell::AppRuntime::Hooks hooks;
        hooks.facilities.push_back(shell::make_deep_link_facility());
        auto* facility = static_cast<shell::DeepLinkFacilityImpl*>(hooks.facilities[0].get());
        QVERIFY(prepare(*facility, {"solvarinde-meet"}).has_value());
        shell::AppRuntime runtime(empty_config(), std::move(hooks));
        QVERIFY(runtime.setup_facilities().has_value());
        auto responder = std::make_shared<RecordingResponder>();
        runtime.facility_commands().at("deep-link/current")(
            runtime, shell::Invocation{"deep-link/current", "{}", "main", responder}, {});
        QCOMPARE(responder->answers, std::vector<std::string>{"resolve:null"});
    }

    void the_declared_scheme_is_the_routers_constant() {
        const auto configuration = config::create_configuration();
        QVERIFY(configuration.has_value());
        QCOMPARE(configuration->deep_link_schemes,
                 std::vector<std::string>{std::string(app::kDeepLinkScheme)});
        QCOMPARE(app::kDeepLinkScheme, std::string_view("solvarinde"));
    }
};

QTEST_GUILESS_MAIN(DeepLinkFacilityTest)
#include "test_deep_link_facility.moc"
