// The page API object against the native commands: the shell's page scripts, as injected, run in
// a JavaScript engine whose bridge records the commands called; every page function is called
// once. Each must reach a command that has a handler, named after it, and each handler must be
// reached by a page function.
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/permission_table.h"
#include "shell/bridge/page_scripts.h"
#include "shell/bridge/shell_commands.h"
#include "shell/facilities/deep_link_facility.h"

namespace {

// Stands in for the page around the scripts: the global object is the window, the document
// has loaded and takes listeners without ever firing them.
constexpr char kPage[] = R"(
var window = this;
var document = { readyState: "complete", addEventListener: function () {} };
)";

// Replaces the bridge's call once the bridge script has set it up, before the scripts that use
// it run: every call is recorded and answered with a listener id.
constexpr char kRecordingBridge[] = R"(
var calls = [];
window.__solvarindeNative.invoke = function (command) {
  calls.push(String(command));
  return Promise.resolve(1);
};
)";

// Calls every function of every member of the API object (the bare invoke aside) and reports,
// per function, the commands that call sent.
constexpr char kCallEveryFunction[] = R"((function () {
  var api = window.solvarindeDesktop;
  var reached = {};
  Object.keys(api).forEach(function (group) {
    if (typeof api[group] !== "object") {
      return;
    }
    Object.keys(api[group]).forEach(function (member) {
      if (typeof api[group][member] !== "function") {
        return;
      }
      var before = calls.length;
      api[group][member]("an-event", function () {});
      reached[group + "." + member] = calls.slice(before);
    });
  });
  return JSON.stringify(reached);
})())";

// "is_always_on_top" -> "isAlwaysOnTop", "deep-link" -> "deepLink".
std::string camel_case(const std::string& name) {
    std::string camel;
    bool upper = false;
    for (char c : name) {
        if (c == '_' || c == '-') {
            upper = true;
            continue;
        }
        camel += upper ? char(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return camel;
}

// "app/name" -> "app.name": the page function a command is offered as.
std::string page_function_of(const std::string& command) {
    const auto slash = command.find('/');
    return camel_case(command.substr(0, slash)) + "." + camel_case(command.substr(slash + 1));
}

// Every command a handler answers under the page API: the shell's own and the deep-link
// facility's current link.
std::set<std::string> handled_commands() {
    std::set<std::string> handled{std::string(shell::kCurrentLinkCommand)};
    for (const auto& group : shell::bridge::shell_command_names()) {
        for (const std::string& name : group.commands) {
            handled.insert(group.facility + "/" + name);
        }
    }
    return handled;
}

}  // namespace

class PageApiTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        QJSValue page = engine_.evaluate(QString::fromLatin1(kPage));
        QVERIFY2(!page.isError(), qPrintable(page.toString()));
        std::set<std::string> ran;
        for (const shell::PageScript& script : shell::bridge::shell_page_scripts()) {
            const QJSValue result = engine_.evaluate(QString::fromStdString(script.source),
                                                     QString::fromStdString(script.name));
            QVERIFY2(!result.isError(),
                     qPrintable(QString::fromStdString(script.name) + ": " + result.toString()));
            ran.insert(script.name);
            if (script.name == "shell-bridge") {
                const QJSValue recording = engine_.evaluate(QString::fromLatin1(kRecordingBridge));
                QVERIFY2(!recording.isError(), qPrintable(recording.toString()));
            }
        }
        QCOMPARE(ran, (std::set<std::string>{"shell-bootstrap", "shell-bridge", "shell-behaviours",
                                             "shell-api"}));

        const QJSValue reached = engine_.evaluate(QString::fromLatin1(kCallEveryFunction));
        QVERIFY2(!reached.isError(), qPrintable(reached.toString()));
        const QJsonObject functions = QJsonDocument::fromJson(reached.toString().toUtf8()).object();
        for (auto it = functions.begin(); it != functions.end(); ++it) {
            std::vector<std::string>& commands = reached_[it.key().toStdString()];
            for (const QJsonValue& command : it.value().toArray()) {
                commands.push_back(command.toString().toStdString());
            }
        }
        QVERIFY(!reached_.empty());
    }

    void every_page_function_calls_one_handled_command_named_after_it() {
        const std::set<std::string> handled = handled_commands();
        for (const auto& [function, commands] : reached_) {
            QVERIFY2(commands.size() == 1,
                     qPrintable(QString::fromStdString(function) + " sent " +
                                QString::number(commands.size()) + " commands"));
            const std::string& command = commands.front();
            QVERIFY2(handled.contains(command),
                     qPrintable(QString::fromStdString(function + " calls " + command +
                                                       ", which has no handler")));
            QCOMPARE(page_function_of(command), function);
        }
    }

    void every_handled_command_is_offered() {
        std::set<std::string> offered;
        for (const auto& [function, commands] : reached_) {
            offered.insert(commands.begin(), commands.end());
        }
        for (const std::string& command : handled_commands()) {
            QVERIFY2(offered.contains(command),
                     qPrintable(QString::fromStdString(command + " is not offered")));
        }
    }

    // A handler only a permission can reach: its command must be one the catalogue grants.
    void every_handled_command_is_in_the_permission_catalogue() {
        std::set<std::string> catalogued;
        for (const auto& set : config::permission_table().catalogue) {
            for (const auto& permission : set.permissions) {
                catalogued.insert(permission.allow_commands.begin(),
                                  permission.allow_commands.end());
            }
        }
        for (const std::string& command : handled_commands()) {
            QVERIFY2(catalogued.contains(command),
                     qPrintable(QString::fromStdString(command + " is in no permission")));
        }
    }

  private:
    QJSEngine engine_;
    // Page function ("window.isFocused") -> the commands calling it sent.
    std::map<std::string, std::vector<std::string>> reached_;
};

QTEST_GUILESS_MAIN(PageApiTest)
#include "test_page_api.moc"
