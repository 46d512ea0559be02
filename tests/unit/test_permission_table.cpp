// The compiled-in permission table: its groups and counts, its grant entries, its one scope and
// its catalogue.
#include <QtTest>

#include <map>
#include <set>

#include "config/build_settings.h"
#include "config/configuration.h"
#include "config/permission_table.h"

namespace {

std::string group_of(const std::string& command) {
    const auto slash = command.find('/');
    return slash == std::string::npos ? std::string("application") : command.substr(0, slash);
}

std::vector<shell::GrantEntry> local_entries(const std::vector<shell::GrantEntry>& entries) {
    std::vector<shell::GrantEntry> local;
    for (const auto& entry : entries) {
        if (entry.context == shell::ExecutionContext::Local) {
            local.push_back(entry);
        }
    }
    return local;
}

const shell::PermissionSet* set_of(const shell::PermissionTable& table, const std::string& owner) {
    for (const auto& set : table.catalogue) {
        if (set.owner == owner) {
            return &set;
        }
    }
    return nullptr;
}

// The commands a permission or default set allows, resolved through the catalogue.
void resolve(const shell::PermissionTable& table, const std::string& identifier,
             std::set<std::string>& commands) {
    const auto dot = identifier.rfind(".default");
    if (dot != std::string::npos && dot + 8 == identifier.size()) {
        const shell::PermissionSet* set = set_of(table, identifier.substr(0, dot));
        QVERIFY2(set != nullptr, identifier.c_str());
        for (const auto& member : set->default_set) {
            resolve(table, member, commands);
        }
        return;
    }
    for (const auto& set : table.catalogue) {
        for (const auto& permission : set.permissions) {
            if (permission.identifier == identifier) {
                commands.insert(permission.allow_commands.begin(), permission.allow_commands.end());
                return;
            }
        }
    }
    QFAIL(("unknown permission " + identifier).c_str());
}

}  // namespace

class PermissionTableTest : public QObject {
    Q_OBJECT
  private:
    shell::PermissionTable table = config::permission_table();
    const std::string base{config::service_base_url};

  private slots:
    void the_configuration_carries_the_table() {
        const auto config = config::create_configuration();
        QVERIFY(config.has_value());
        QCOMPARE(config->permissions.allowed_commands.size(), table.allowed_commands.size());
        QVERIFY(config->permissions.app_commands_checked);
    }

    void totals() {
        QCOMPARE(table.allowed_commands.size(), std::size_t{95});
        std::size_t entries = 0;
        for (const auto& [command, grants] : table.allowed_commands) {
            entries += local_entries(grants).size();
        }
        QCOMPARE(entries, std::size_t{174});
        QVERIFY(table.denied_commands.empty());
        QVERIFY(table.global_scopes.empty());
    }

    void groups_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("commands");
        QTest::addColumn<int>("entries_per_command");
        QTest::newRow("application") << "application" << 1 << 1;
        QTest::newRow("application information") << "app" << 8 << 2;
        QTest::newRow("events") << "event" << 4 << 2;
        QTest::newRow("images") << "image" << 5 << 1;
        QTest::newRow("menus") << "menu" << 22 << 2;
        QTest::newRow("paths") << "path" << 8 << 1;
        QTest::newRow("resources") << "resources" << 1 << 2;
        QTest::newRow("tray") << "tray" << 12 << 2;
        QTest::newRow("web views") << "webview" << 4 << 2;
        QTest::newRow("windows") << "window" << 28 << 2;
        QTest::newRow("deep link") << "deep-link" << 1 << 1;
        QTest::newRow("shell") << "shell" << 1 << 1;
    }
    void groups() {
        QFETCH(QString, group);
        QFETCH(int, commands);
        QFETCH(int, entries_per_command);
        int found = 0;
        for (const auto& [command, grants] : table.allowed_commands) {
            if (group_of(command) != group.toStdString()) {
                continue;
            }
            ++found;
            QCOMPARE(int(local_entries(grants).size()), entries_per_command);
        }
        QCOMPARE(found, commands);
    }

    void every_local_entry_is_main_without_web_view_label() {
        for (const auto& [command, grants] : table.allowed_commands) {
            for (const auto& entry : local_entries(grants)) {
                QCOMPARE(entry.window_patterns, std::vector<std::string>{"main"});
                QVERIFY2(entry.webview_patterns.empty(), command.c_str());
                QVERIFY2(entry.url_pattern.empty(), command.c_str());
                QCOMPARE(entry.scope.has_value(), command == "shell/open");
            }
        }
    }

    void scope_one_carries_the_service_pattern() {
        QCOMPARE(table.scopes.size(), std::size_t{1});
        QVERIFY(table.scopes.contains(1));
        const shell::Scope& scope = table.scopes.at(1);
        QCOMPARE(scope.allow, std::vector<std::string>{"{\"url\":\"" + base + "/*\"}"});
        QVERIFY(scope.deny.empty());
        const auto open = local_entries(table.allowed_commands.at("shell/open"));
        QCOMPARE(open.size(), std::size_t{1});
        QCOMPARE(open.front().scope, std::optional<int>(1));
    }

    void commands_no_page_may_call_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("start dragging") << "window/start_dragging";
        QTest::newRow("print") << "webview/print";
        QTest::newRow("zoom") << "webview/set_zoom";
        QTest::newRow("window creation") << "window/create";
        QTest::newRow("shell execute") << "shell/execute";
    }
    void commands_no_page_may_call() {
        QFETCH(QString, command);
        QVERIFY(!table.allowed_commands.contains(command.toStdString()));
    }

    void remote_entries_follow_the_build_setting() {
        std::map<std::string, shell::GrantEntry> remote;
        for (const auto& [command, grants] : table.allowed_commands) {
            for (const auto& entry : grants) {
                if (entry.context == shell::ExecutionContext::Remote) {
                    QVERIFY2(!remote.contains(command), command.c_str());
                    remote[command] = entry;
                }
            }
        }
        if (!config::grant_service_origin) {
            QVERIFY(remote.empty());
            return;
        }
        QCOMPARE(remote.size(), std::size_t{2});
        QVERIFY(remote.contains("open_oauth_signin"));
        QVERIFY(remote.contains("shell/open"));
        for (const auto& [command, entry] : remote) {
            QCOMPARE(entry.window_patterns, std::vector<std::string>{"main"});
            QVERIFY(entry.webview_patterns.empty());
            QCOMPARE(entry.url_pattern, base + "/*");
        }
        QCOMPARE(remote["shell/open"].scope, std::optional<int>(1));
        QCOMPARE(remote["open_oauth_signin"].scope, std::optional<int>());
    }

    void catalogue_data() {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<int>("permissions");
        QTest::addColumn<int>("default_set");
        QTest::newRow("application") << "application" << 1 << 0;
        QTest::newRow("window shell") << "window-shell" << 0 << 9;
        QTest::newRow("application information") << "app" << 30 << 8;
        QTest::newRow("events") << "event" << 8 << 4;
        QTest::newRow("images") << "image" << 10 << 5;
        QTest::newRow("menus") << "menu" << 44 << 22;
        QTest::newRow("paths") << "path" << 16 << 8;
        QTest::newRow("resources") << "resources" << 2 << 1;
        QTest::newRow("tray") << "tray" << 24 << 12;
        QTest::newRow("web views") << "webview" << 36 << 4;
        QTest::newRow("windows") << "window" << 156 << 28;
        QTest::newRow("deep link") << "deep-link" << 8 << 1;
        QTest::newRow("shell") << "shell" << 10 << 1;
    }
    void catalogue() {
        QFETCH(QString, owner);
        QFETCH(int, permissions);
        QFETCH(int, default_set);
        const shell::PermissionSet* set = set_of(table, owner.toStdString());
        QVERIFY(set != nullptr);
        QCOMPARE(int(set->permissions.size()), permissions);
        QCOMPARE(int(set->default_set.size()), default_set);
        // A facility allows and denies each of its commands once.
        std::set<std::string> allowed;
        std::set<std::string> denied;
        for (const auto& permission : set->permissions) {
            allowed.insert(permission.allow_commands.begin(), permission.allow_commands.end());
            denied.insert(permission.deny_commands.begin(), permission.deny_commands.end());
        }
        if (owner != "application") {
            QCOMPARE(allowed, denied);
            QCOMPARE(int(allowed.size()) * 2, permissions);
        }
    }

    void catalogue_holds_345_definitions() {
        std::size_t definitions = 0;
        for (const auto& set : table.catalogue) {
            definitions += set.permissions.size();
        }
        QCOMPARE(definitions, std::size_t{345});
    }

    void grants_are_the_resolved_default_sets() {
        std::set<std::string> expected;
        for (const char* granted : {"window-shell.default", "deep-link.default", "shell.allow.open",
                                    "application.allow.open_oauth_signin"}) {
            resolve(table, granted, expected);
        }
        std::set<std::string> actual;
        for (const auto& [command, grants] : table.allowed_commands) {
            actual.insert(command);
        }
        QCOMPARE(actual, expected);
    }
};

QTEST_GUILESS_MAIN(PermissionTableTest)
#include "test_permission_table.moc"
