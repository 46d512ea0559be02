// The per-call check: origin of the calling document, window label globs, remote URL patterns,
// denied entries, and the outcomes under the compiled-in table.
#include <QtTest>

#include "config/build_settings.h"
#include "config/permission_table.h"
#include "shell/permissions/call_origin.h"
#include "shell/permissions/glob.h"
#include "shell/permissions/permission_check.h"
#include "shell/permissions/url_pattern.h"

namespace {

constexpr std::string_view kAssetScheme = "meetapp";

std::string service(std::string_view path = "/") {
    return std::string(config::service_base_url) + std::string(path);
}

QString outcome(const shell::PermissionTable& table, const std::string& command,
                const std::string& window, const std::string& address) {
    const shell::permissions::CallSite site{
        window, window, shell::permissions::classify_document(address, kAssetScheme)};
    auto checked = shell::permissions::check_call(table, command, site);
    return checked ? QStringLiteral("pass") : QString::fromStdString(checked.error());
}

shell::GrantEntry local(std::vector<std::string> windows, std::vector<std::string> webviews = {}) {
    shell::GrantEntry entry;
    entry.window_patterns = std::move(windows);
    entry.webview_patterns = std::move(webviews);
    return entry;
}

shell::GrantEntry remote(std::string pattern, std::optional<int> scope = std::nullopt) {
    shell::GrantEntry entry;
    entry.window_patterns = {"main"};
    entry.context = shell::ExecutionContext::Remote;
    entry.url_pattern = std::move(pattern);
    entry.scope = scope;
    return entry;
}

}  // namespace

class PermissionCheckTest : public QObject {
    Q_OBJECT
  private:
    const shell::PermissionTable table = config::permission_table();

  private slots:
    void compiled_in_table_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        const QString start = "meetapp://localhost/index.html";
        const QString page = QString::fromStdString(service("/room/42?x=1"));
        auto refused = [](const char* command) {
            return QStringLiteral("Command %1 not allowed by ACL").arg(QLatin1String(command));
        };

        QTest::newRow("start page in main: sign-in") << "open_oauth_signin"
                                                     << "main" << start << "pass";
        QTest::newRow("start page in main: facility query") << "window/is_visible"
                                                            << "main" << start << "pass";
        QTest::newRow("start page in main: open") << "shell/open"
                                                  << "main" << start << "pass";
        QTest::newRow("asset origin, other path") << "deep-link/current"
                                                  << "main"
                                                  << "meetapp://localhost/other/"
                                                  << "pass";
        QTest::newRow("another window label")
            << "window/is_visible"
            << "settings" << start << refused("window/is_visible");
        QTest::newRow("label is not a prefix match") << "app/name"
                                                     << "main2" << start << refused("app/name");
        QTest::newRow("service page: facility query") << "app/name"
                                                      << "main" << page << refused("app/name");
        QTest::newRow("service page: sign-in")
            << "open_oauth_signin"
            << "main" << page
            << (config::grant_service_origin ? QString("pass") : refused("open_oauth_signin"));
        QTest::newRow("service page: open")
            << "shell/open"
            << "main" << page
            << (config::grant_service_origin ? QString("pass") : refused("shell/open"));
        QTest::newRow("service page: inspector")
            << "webview/toggle_inspector"
            << "main" << page << refused("webview/toggle_inspector");
        QTest::newRow("service page in another window: sign-in")
            << "open_oauth_signin"
            << "other" << page << refused("open_oauth_signin");
        QTest::newRow("look-alike host: sign-in")
            << "open_oauth_signin"
            << "main" << QString::fromStdString(service(".evil.test/"))
            << refused("open_oauth_signin");
        QTest::newRow("service address in the user part: sign-in")
            << "open_oauth_signin"
            << "main" << QString::fromStdString(service("@evil.test/"))
            << refused("open_oauth_signin");
        QTest::newRow("other site: sign-in")
            << "open_oauth_signin"
            << "main"
            << "https://example.com/" << refused("open_oauth_signin");
        QTest::newRow("unknown application command is refused, not missing")
            << "close_everything"
            << "main" << start << refused("close_everything");
        QTest::newRow("command name differs in case")
            << "Open_oauth_signin"
            << "main" << start << refused("Open_oauth_signin");
        QTest::newRow("start dragging") << "window/start_dragging"
                                        << "main" << start << refused("window/start_dragging");
        QTest::newRow("print") << "webview/print"
                               << "main" << start << refused("webview/print");
        QTest::newRow("zoom") << "webview/set_zoom"
                              << "main" << start << refused("webview/set_zoom");
        QTest::newRow("empty address is not local") << "app/name"
                                                    << "main"
                                                    << "" << refused("app/name");
        QTest::newRow("blank document is not local") << "app/name"
                                                     << "main"
                                                     << "about:blank" << refused("app/name");
    }
    void compiled_in_table() {
        QFETCH(QString, command);
        QFETCH(QString, window);
        QFETCH(QString, address);
        QFETCH(QString, expected);
        QCOMPARE(outcome(table, command.toStdString(), window.toStdString(), address.toStdString()),
                 expected);
    }

    void passing_call_carries_its_entries_and_scopes() {
        const shell::permissions::CallSite site{
            "main", "main",
            shell::permissions::classify_document("meetapp://localhost/", kAssetScheme)};
        auto open = shell::permissions::check_call(table, "shell/open", site);
        QVERIFY(open.has_value());
        QCOMPARE(open->entries.size(), std::size_t{1});
        QCOMPARE(open->scopes, std::vector<shell::Scope>{table.scopes.at(1)});
        auto twice = shell::permissions::check_call(table, "window/is_visible", site);
        QVERIFY(twice.has_value());
        QCOMPARE(twice->entries.size(), std::size_t{2});
        QVERIFY(twice->scopes.empty());
    }

    void rules_data() {
        QTest::addColumn<QString>("case_name");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("passes");
        QTest::newRow("window glob matches") << "glob"
                                             << "panel-7"
                                             << "meetapp://localhost/" << true;
        QTest::newRow("window glob misses") << "glob"
                                            << "main"
                                            << "meetapp://localhost/" << false;
        QTest::newRow("web view label alone suffices") << "webview"
                                                       << "inspector"
                                                       << "meetapp://localhost/" << true;
        QTest::newRow("remote pattern matches") << "remote"
                                                << "main"
                                                << "https://meet.example/room?x=1" << true;
        QTest::newRow("remote pattern: other scheme") << "remote"
                                                      << "main"
                                                      << "http://meet.example/room" << false;
        QTest::newRow("remote pattern: default port spelled out")
            << "remote"
            << "main"
            << "https://meet.example:443/room" << true;
        QTest::newRow("remote pattern: other port") << "remote"
                                                    << "main"
                                                    << "https://meet.example:8443/room" << false;
        QTest::newRow("remote entry never fits a local document")
            << "remote"
            << "main"
            << "meetapp://localhost/" << false;
        QTest::newRow("local entry never fits a remote document")
            << "glob"
            << "panel-1"
            << "https://meet.example/" << false;
        QTest::newRow("denied entry wins") << "denied"
                                           << "main"
                                           << "meetapp://localhost/" << false;
        QTest::newRow("denied entry elsewhere changes nothing") << "denied"
                                                                << "side"
                                                                << "meetapp://localhost/" << true;
    }
    void rules() {
        QFETCH(QString, case_name);
        QFETCH(QString, window);
        QFETCH(QString, address);
        QFETCH(bool, passes);
        shell::PermissionTable rules;
        rules.allowed_commands["glob"] = {local({"panel-*"})};
        rules.allowed_commands["webview"] = {local({"nothing"}, {"insp?ctor"})};
        rules.allowed_commands["remote"] = {remote("https://meet.example/*")};
        rules.allowed_commands["denied"] = {local({"*"})};
        rules.denied_commands["denied"] = {local({"main"})};
        const std::string label = window.toStdString();
        const shell::permissions::CallSite site{
            label, label,
            shell::permissions::classify_document(address.toStdString(), kAssetScheme)};
        auto checked = shell::permissions::check_call(rules, case_name.toStdString(), site);
        QCOMPARE(checked.has_value(), passes);
        if (!passes) {
            QCOMPARE(checked.error(), "Command " + case_name.toStdString() + " not allowed by ACL");
        }
    }

    void unchecked_application_commands_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("passes");
        QTest::newRow("application command passes") << "anything" << true;
        QTest::newRow("facility command is still checked") << "window/title" << false;
    }
    void unchecked_application_commands() {
        QFETCH(QString, command);
        QFETCH(bool, passes);
        shell::PermissionTable unchecked;
        unchecked.app_commands_checked = false;
        const shell::permissions::CallSite site{
            "main", "main",
            shell::permissions::classify_document("https://x.example/", kAssetScheme)};
        QCOMPARE(shell::permissions::check_call(unchecked, command.toStdString(), site).has_value(),
                 passes);
    }

    void origin_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("carried");
        QTest::newRow("asset origin")
            << "meetapp://localhost/index.html" << true << "meetapp://localhost/index.html";
        QTest::newRow("asset scheme, any host")
            << "meetapp://other/x" << true << "meetapp://other/x";
        QTest::newRow("service") << "http://127.0.0.1:9/a?b#c" << false
                                 << "http://127.0.0.1:9/a?b#c";
        QTest::newRow("look-alike scheme")
            << "meetapps://localhost/" << false << "meetapps://localhost/";
        QTest::newRow("unparsable") << "no scheme here" << false << "no scheme here";
        QTest::newRow("empty") << "" << false << "";
    }
    void origin() {
        QFETCH(QString, address);
        QFETCH(bool, local);
        QFETCH(QString, carried);
        const auto origin =
            shell::permissions::classify_document(address.toStdString(), kAssetScheme);
        QCOMPARE(origin.context == shell::ExecutionContext::Local, local);
        QCOMPARE(QString::fromStdString(origin.address), carried);
    }

    void glob_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matches");
        QTest::newRow("plain equal") << "main"
                                     << "main" << true;
        QTest::newRow("plain longer text") << "main"
                                           << "mains" << false;
        QTest::newRow("plain shorter text") << "main"
                                            << "mai" << false;
        QTest::newRow("star matches nothing") << "main*"
                                              << "main" << true;
        QTest::newRow("star in the middle") << "m*n"
                                            << "maaaain" << true;
        QTest::newRow("star must still end right") << "m*n"
                                                   << "mainx" << false;
        QTest::newRow("question mark one char") << "ma?n"
                                                << "main" << true;
        QTest::newRow("question mark not zero chars") << "ma?n"
                                                      << "man" << false;
        QTest::newRow("star alone matches empty") << "*"
                                                  << "" << true;
        QTest::newRow("empty pattern") << ""
                                       << "x" << false;
        QTest::newRow("backtracking") << "*a*b"
                                      << "aaaaab" << true;
        QTest::newRow("many stars fail fast") << "*a*a*a*a*a*b" << QString(60, 'a') << false;
    }
    void glob() {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(bool, matches);
        QCOMPARE(shell::permissions::glob_matches(pattern.toStdString(), text.toStdString()),
                 matches);
    }

    void url_pattern_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("matches");
        QTest::newRow("root") << "http://127.0.0.1:5/*"
                              << "http://127.0.0.1:5/" << true;
        QTest::newRow("path and query") << "http://127.0.0.1:5/*"
                                        << "http://127.0.0.1:5/a/b?c=d" << true;
        QTest::newRow("fragment ignored") << "http://127.0.0.1:5/*"
                                          << "http://127.0.0.1:5/#x" << true;
        QTest::newRow("other port") << "http://127.0.0.1:5/*"
                                    << "http://127.0.0.1:6/" << false;
        QTest::newRow("host suffix") << "http://127.0.0.1:5/*"
                                     << "http://127.0.0.1.evil:5/" << false;
        QTest::newRow("user part") << "http://127.0.0.1:5/*"
                                   << "http://127.0.0.1:5@evil.test/" << false;
        QTest::newRow("credentials on the right host") << "http://127.0.0.1:5/*"
                                                       << "http://u:p@127.0.0.1:5/" << true;
        QTest::newRow("path prefix") << "https://x.test/app/*"
                                     << "https://x.test/app/room" << true;
        QTest::newRow("outside path prefix") << "https://x.test/app/*"
                                             << "https://x.test/apple" << false;
        QTest::newRow("host case folded") << "https://X.TEST/*"
                                          << "https://x.test/" << true;
        QTest::newRow("pattern without path") << "https://x.test"
                                              << "https://x.test/" << false;
        QTest::newRow("pattern without scheme") << "x.test/*"
                                                << "https://x.test/" << false;
        QTest::newRow("opaque origin") << "data:text/*"
                                       << "data:text/plain,x" << false;
        QTest::newRow("unparsable address") << "https://x.test/*"
                                            << "https://x .test/" << false;
    }
    void url_pattern() {
        QFETCH(QString, pattern);
        QFETCH(QString, address);
        QFETCH(bool, matches);
        QCOMPARE(
            shell::permissions::url_pattern_matches(pattern.toStdString(), address.toStdString()),
            matches);
    }

    void answer_texts() {
        QCOMPARE(shell::permissions::not_allowed_text("a/b"),
                 std::string("Command a/b not allowed by ACL"));
        QCOMPARE(shell::permissions::not_found_text("a/b"), std::string("Command a/b not found"));
    }
};

QTEST_GUILESS_MAIN(PermissionCheckTest)
#include "test_permission_check.moc"
