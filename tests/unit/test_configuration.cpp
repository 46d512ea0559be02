#include <QtTest>

#include "config/build_settings.h"
#include "config/configuration.h"

class ConfigurationTest : public QObject {
    Q_OBJECT
  private slots:
    void package_information() {
        const auto config = config::create_configuration();
        QVERIFY(config.has_value());
        const shell::PackageInfo& package = config->package;
        QCOMPARE(package.product_name, std::string("Solvarinde Meet"));
        QCOMPARE(package.version_text, std::string("0.5.7"));
        QCOMPARE(package.version, (shell::SemanticVersion{0, 5, 7, "", ""}));
        QCOMPARE(package.package_name, std::string("solvarinde-meet"));
        QCOMPARE(package.identifier, std::string(config::app_identifier));
        QCOMPARE(std::count(package.identifier.begin(), package.identifier.end(), '.'), 2);
        QCOMPARE(config->service_base_url, std::string(config::service_base_url));
        QCOMPARE(config->deep_link_schemes, std::vector<std::string>{"solvarinde"});
    }

    void the_one_main_window() {
        const auto config = config::create_configuration();
        QVERIFY(config.has_value());
        QCOMPARE(config->windows.size(), std::size_t{1});
        const shell::WindowConfig& main = config->windows.front();
        QCOMPARE(main.label, std::string("main"));
        QCOMPARE(main.start_path, std::string("index.html"));
        QCOMPARE(main.title, std::string("Solvarinde Meet"));
        QCOMPARE(main.inner_size.width, 1280.0);
        QCOMPARE(main.inner_size.height, 800.0);
        QVERIFY(main.min_inner_size.has_value());
        QCOMPARE(main.min_inner_size->width, 800.0);
        QCOMPARE(main.min_inner_size->height, 600.0);
        QVERIFY(!main.max_inner_size.has_value());
        QVERIFY(main.resizable && main.decorations && main.visible && main.focus);
        QVERIFY(!main.centered && !main.maximized && !main.fullscreen && !main.incognito);
        QVERIFY(main.devtools);
        QVERIFY(!main.zoom_hotkeys);
    }

    void user_agent_is_the_fixed_text() {
        const auto config = config::create_configuration();
        QVERIFY(config.has_value());
        const std::string& agent = config->windows.front().user_agent;
        QCOMPARE(agent.size(), std::size_t{142});
        QVERIFY(
            agent.starts_with("Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15"));
        QVERIFY(agent.ends_with(" SolvarindeMeetDesktop/" + config->package.version_text));
    }
};

QTEST_GUILESS_MAIN(ConfigurationTest)
#include "test_configuration.moc"
