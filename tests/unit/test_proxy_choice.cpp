#include <QtTest>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/system_proxy/proxy_choice.h"

using shell::system_proxy::GnomeProxySettings;
using shell::system_proxy::ProxySource;

using Switches = std::vector<std::string>;
using Variables = std::map<std::string, std::string>;

Q_DECLARE_METATYPE(GnomeProxySettings)
Q_DECLARE_METATYPE(Switches)
Q_DECLARE_METATYPE(Variables)
Q_DECLARE_METATYPE(std::optional<std::string>)
Q_DECLARE_METATYPE(ProxySource)

namespace {

const std::vector<std::string> kDefaultIgnored{"localhost", "127.0.0.0/8", "::1"};

GnomeProxySettings manual(GnomeProxySettings::Server http, GnomeProxySettings::Server https,
                          GnomeProxySettings::Server socks, bool use_same_proxy = false) {
    GnomeProxySettings settings;
    settings.mode = "manual";
    settings.ignore_hosts = kDefaultIgnored;
    settings.use_same_proxy = use_same_proxy;
    settings.http = std::move(http);
    settings.https = std::move(https);
    settings.socks = std::move(socks);
    return settings;
}

GnomeProxySettings automatic(std::string url) {
    GnomeProxySettings settings;
    settings.mode = "auto";
    settings.autoconfig_url = std::move(url);
    settings.ignore_hosts = kDefaultIgnored;
    // Manual servers set earlier stay in the settings, unused.
    settings.http = {"proxy.corp", 3128};
    return settings;
}

}  // namespace

class ProxyChoiceTest : public QObject {
    Q_OBJECT
  private slots:
    void gnome_settings_become_engine_switches_data() {
        QTest::addColumn<GnomeProxySettings>("settings");
        QTest::addColumn<Switches>("switches");
        const std::string bypass = "--proxy-bypass-list=localhost;127.0.0.0/8;::1";

        GnomeProxySettings none = manual({"proxy.corp", 3128}, {}, {});
        none.mode = "none";
        QTest::newRow("none, with servers left from before") << none << Switches{};
        QTest::newRow("manual, one proxy for all (use-same-proxy)")
            << manual({"proxy.corp", 3128}, {"tls.corp", 443}, {"socks.corp", 1080}, true)
            << Switches{"--proxy-server=proxy.corp:3128", bypass};
        QTest::newRow("manual, per scheme")
            << manual({"proxy.corp", 3128}, {"tls.corp", 443}, {"socks.corp", 1080})
            << Switches{
                   "--proxy-server=http=proxy.corp:3128;https=tls.corp:443;"
                   "socks=socks5://socks.corp:1080",
                   bypass};
        QTest::newRow("manual, the http proxy serves https where none is set")
            << manual({"proxy.corp", 3128}, {}, {})
            << Switches{"--proxy-server=http=proxy.corp:3128;https=proxy.corp:3128", bypass};
        QTest::newRow("manual, socks alone for every scheme")
            << manual({}, {}, {"socks.corp", 1080}, true)
            << Switches{"--proxy-server=socks=socks5://socks.corp:1080", bypass};
        QTest::newRow("manual, a server with port 0 is not set")
            << manual({"proxy.corp", 0}, {}, {"socks.corp", 1080})
            << Switches{"--proxy-server=socks=socks5://socks.corp:1080", bypass};
        QTest::newRow("manual, an IPv6 proxy takes brackets")
            << manual({"fd00::3", 3128}, {}, {}, true)
            << Switches{"--proxy-server=[fd00::3]:3128", bypass};
        QTest::newRow("manual with nothing set: direct") << manual({}, {"", 443}, {}) << Switches{};
        QTest::newRow("manual, a host that would break the switch is left out")
            << manual({"proxy.corp --no-sandbox", 3128}, {"a;b", 443}, {}) << Switches{};
        GnomeProxySettings no_bypass = manual({"proxy.corp", 3128}, {}, {}, true);
        no_bypass.ignore_hosts = {};
        QTest::newRow("manual with nothing ignored")
            << no_bypass << Switches{"--proxy-server=proxy.corp:3128"};
        QTest::newRow("auto, a PAC address")
            << automatic("http://wpad.corp/proxy.pac?site=a;b=c")
            << Switches{"--proxy-pac-url=http://wpad.corp/proxy.pac?site=a;b=c"};
        QTest::newRow("auto without an address: the network's own detection")
            << automatic("") << Switches{"--proxy-auto-detect"};
        QTest::newRow("auto, an address with a blank is left out")
            << automatic("http://wpad.corp/a b.pac") << Switches{};
        GnomeProxySettings unknown = manual({"proxy.corp", 3128}, {}, {});
        unknown.mode = "system";
        QTest::newRow("a mode of a later schema") << unknown << Switches{};
    }
    void gnome_settings_become_engine_switches() {
        QFETCH(GnomeProxySettings, settings);
        QFETCH(Switches, switches);
        QCOMPARE(shell::system_proxy::engine_proxy_switches(settings), switches);
    }

    void ignore_hosts_become_the_bypass_list() {
        QCOMPARE(shell::system_proxy::bypass_list(
                     {"*.corp.example", " ", "", "10.0.0.0/8", "::1", "a,b", "x;y", "intranet"}),
                 std::string("*.corp.example;10.0.0.0/8;::1;intranet"));
    }

    void the_source_comes_first_that_applies_data() {
        QTest::addColumn<std::vector<std::string>>("arguments");
        QTest::addColumn<Variables>("environment");
        QTest::addColumn<std::optional<std::string>>("gnome_mode");
        QTest::addColumn<ProxySource>("source");
        using enum ProxySource;
        const std::vector<std::string> plain{"solvarinde-meet"};
        const std::optional<std::string> gnome_manual("manual");
        const Variables gnome{{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}};

        QTest::newRow("GNOME's desktop") << plain << gnome << gnome_manual << Gnome;
        QTest::newRow("GNOME's desktop, mode none: still GNOME's (a direct connection)")
            << plain << gnome << std::optional<std::string>("none") << Gnome;
        QTest::newRow("a desktop built on GNOME's settings")
            << plain << Variables{{"XDG_CURRENT_DESKTOP", "X-Cinnamon"}} << gnome_manual << Gnome;
        QTest::newRow("KDE: the engine reads kioslaverc")
            << plain << Variables{{"XDG_CURRENT_DESKTOP", "KDE"}} << gnome_manual << Engine;
        QTest::newRow("no desktop named, even where the settings choose a proxy")
            << plain << Variables{} << gnome_manual << Engine;
        QTest::newRow("the schema is missing")
            << plain << gnome << std::optional<std::string>() << Engine;
        for (const char* name : {"http_proxy", "HTTPS_PROXY", "all_proxy", "auto_proxy"}) {
            Variables environment = gnome;
            environment[name] = "http://proxy.corp:3128";
            QTest::addRow("%s overrides GNOME", name)
                << plain << environment << gnome_manual << Environment;
        }
        Variables blank = gnome;
        blank["http_proxy"] = "";
        blank["no_proxy"] = "intranet";
        QTest::newRow("a blank variable, or no_proxy alone, overrides nothing")
            << plain << blank << gnome_manual << Gnome;
        Variables flags = gnome;
        flags["http_proxy"] = "http://proxy.corp:3128";
        flags["QTWEBENGINE_CHROMIUM_FLAGS"] = "--disable-gpu --proxy-server=\"other:8080\"";
        QTest::newRow("the engine's switch in its flags overrides everything")
            << plain << flags << gnome_manual << EngineSwitches;
        QTest::newRow("the engine's switch among the arguments")
            << std::vector<std::string>{"solvarinde-meet", "--no-proxy-server"} << gnome
            << gnome_manual << EngineSwitches;
        QTest::newRow("a switch of a like name is no proxy switch")
            << std::vector<std::string>{"solvarinde-meet", "--proxy-server-x=1",
                                        "--proxy-bypass-list=a"}
            << gnome << gnome_manual << Gnome;
    }
    void the_source_comes_first_that_applies() {
        QFETCH(std::vector<std::string>, arguments);
        QFETCH(Variables, environment);
        QFETCH(std::optional<std::string>, gnome_mode);
        QFETCH(ProxySource, source);
        const auto lookup = [&environment](const char* name) -> std::optional<std::string> {
            const auto found = environment.find(name);
            return found == environment.end() ? std::nullopt
                                              : std::optional<std::string>(found->second);
        };
        QCOMPARE(shell::system_proxy::proxy_source(arguments, lookup, gnome_mode), source);
    }

    void gnome_is_read_only_on_its_desktops_data() {
        QTest::addColumn<Variables>("environment");
        QTest::addColumn<bool>("read");
        QTest::newRow("GNOME") << Variables{{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}} << true;
        QTest::newRow("Cinnamon") << Variables{{"XDG_CURRENT_DESKTOP", "X-Cinnamon"}} << true;
        QTest::newRow("KDE") << Variables{{"XDG_CURRENT_DESKTOP", "KDE"}} << false;
        QTest::newRow("a name that only contains GNOME")
            << Variables{{"XDG_CURRENT_DESKTOP", "NotGNOME"}} << false;
        QTest::newRow("none named") << Variables{} << false;
    }
    void gnome_is_read_only_on_its_desktops() {
        QFETCH(Variables, environment);
        QFETCH(bool, read);
        const auto lookup = [&environment](const char* name) -> std::optional<std::string> {
            const auto found = environment.find(name);
            return found == environment.end() ? std::nullopt
                                              : std::optional<std::string>(found->second);
        };
        QCOMPARE(shell::system_proxy::may_read_gnome(lookup), read);
    }

    void switches_join_the_engine_flags_quoted() {
        using shell::system_proxy::with_switches;
        QCOMPARE(with_switches("--disable-gpu", {"--proxy-server=a:1;b=c", "--proxy-auto-detect"}),
                 std::string("--disable-gpu --proxy-server=\"a:1;b=c\" --proxy-auto-detect"));
        QCOMPARE(with_switches("", {"--proxy-pac-url=http://w/p.pac"}),
                 std::string("--proxy-pac-url=\"http://w/p.pac\""));
    }
};

QTEST_APPLESS_MAIN(ProxyChoiceTest)
#include "test_proxy_choice.moc"
