// Routing of one page call: the check comes first, a refused call reaches no handler, and a
// granted call that nobody recognises answers "not found".
#include <QtTest>

#include "config/permission_table.h"
#include "fake_app.h"
#include "shell/bridge/call_router.h"
#include "shell/permissions/call_origin.h"

namespace {

class RecordingResponder : public shell::Responder {
  public:
    void resolve(std::string json) override { answers.push_back("resolve:" + json); }
    void reject(std::string text) override { answers.push_back("reject:" + text); }
    std::vector<std::string> answers;
};

}  // namespace

class CallRouterTest : public QObject {
    Q_OBJECT
  private slots:
    void routes_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("reached");  // "facility", "application" or ""
        QTest::addColumn<QString>("answer");
        const QString start = "meetapp://localhost/index.html";
        const QString service = "http://127.0.0.1:9/";
        QTest::newRow("granted facility command") << "window/title" << start << "facility"
                                                  << "resolve:\"from facility\"";
        QTest::newRow("granted application command")
            << "open_oauth_signin" << start << "application"
            << "resolve:null";
        QTest::newRow("granted but without a handler") << "menu/create" << start << ""
                                                       << "reject:Command menu/create not found";
        QTest::newRow("refused facility command never reaches its handler")
            << "window/title" << service << ""
            << "reject:Command window/title not allowed by ACL";
        QTest::newRow("refused application command never reaches the handler")
            << "open_oauth_signin" << service << ""
            << "reject:Command open_oauth_signin not allowed by ACL";
        QTest::newRow("command outside the table")
            << "window/start_dragging" << start << ""
            << "reject:Command window/start_dragging not allowed by ACL";
    }
    void routes() {
        QFETCH(QString, command);
        QFETCH(QString, address);
        QFETCH(QString, reached);
        QFETCH(QString, answer);
        // The remote grants of a GRANT_SERVICE_ORIGIN build do not cover this service address.
        const shell::PermissionTable table = config::permission_table();
        QString seen;
        std::size_t scopes_seen = 99;
        shell::bridge::FacilityCommands commands;
        commands["window/title"] = [&](shell::AppHandle&, const shell::Invocation& call,
                                       const std::vector<shell::Scope>& scopes) {
            seen = "facility";
            scopes_seen = scopes.size();
            call.responder->resolve("\"from facility\"");
        };
        const shell::CommandHandler handler = [&](shell::AppHandle&,
                                                  const shell::Invocation& call) {
            if (call.command != "open_oauth_signin") {
                return false;
            }
            seen = "application";
            call.responder->resolve("null");
            return true;
        };
        fake::App app;
        auto responder = std::make_shared<RecordingResponder>();
        const shell::Invocation call{command.toStdString(), "{}", "main", responder};
        const shell::permissions::CallSite site{
            "main", "main",
            shell::permissions::classify_document(address.toStdString(), "meetapp")};
        shell::bridge::route_call(table, commands, handler, app, call, site);
        QCOMPARE(seen, reached);
        QCOMPARE(responder->answers, std::vector<std::string>{answer.toStdString()});
        if (reached == "facility") {
            QCOMPARE(scopes_seen, std::size_t{0});
        }
    }

    void facility_command_receives_its_scopes() {
        const shell::PermissionTable table = config::permission_table();
        std::vector<shell::Scope> received;
        shell::bridge::FacilityCommands commands;
        commands["shell/open"] = [&](shell::AppHandle&, const shell::Invocation& call,
                                     const std::vector<shell::Scope>& scopes) {
            received = scopes;
            call.responder->resolve("null");
        };
        fake::App app;
        auto responder = std::make_shared<RecordingResponder>();
        const shell::Invocation call{"shell/open", "{}", "main", responder};
        const shell::permissions::CallSite site{
            "main", "main",
            shell::permissions::classify_document("meetapp://localhost/", "meetapp")};
        shell::bridge::route_call(table, commands, {}, app, call, site);
        QCOMPARE(received, std::vector<shell::Scope>{table.scopes.at(1)});
    }
};

QTEST_GUILESS_MAIN(CallRouterTest)
#include "test_call_router.moc"
