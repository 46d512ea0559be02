// The shell facility's open command: its payload, the open scope, the "with" names and the
// launches it makes (with a fake opener in place of the system's).
#include <QtTest>

#include <QTemporaryDir>

#include <sys/stat.h>

#include "launch_fixture.h"
#include "shell/api/process.h"
#include "shell/opener/open_command.h"
#include "shell/opener/open_scope.h"

using launch_fixture::read_text;
using launch_fixture::write_script;

namespace {

const std::string kFakeOpener = "/fake/opener";

// A reaped child leaves no /proc entry; a zombie keeps one in state Z.
bool is_gone(pid_t pid) {
    return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

}  // namespace

class OpenCommandTest : public QObject {
    Q_OBJECT
  private slots:
    void default_scope_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https and one letter") << "https://a" << false;
        QTest::newRow("https and two letters") << "https://ab" << true;
        QTest::newRow("http and two letters") << "http://ab" << true;
        QTest::newRow("telephone with three digits") << "tel:123" << true;
        QTest::newRow("telephone with one digit") << "tel:1" << false;
        QTest::newRow("mail to user at domain") << "mailto:user@example.com" << true;
        QTest::newRow("mail with query right after the colon") << "mailto:?subject=hi" << false;
        QTest::newRow("any longer address with a good start") << "https://a-b.c/%00?<>" << true;
        QTest::newRow("unicode word character") << QString::fromUtf8("https://\u00fcb") << true;
        QTest::newRow("non-latin word characters")
            << QString::fromUtf8("https://\u4f8b\u3048") << true;
        QTest::newRow("no word character after the prefix") << "https://-example.com" << false;
        QTest::newRow("line feed is not the extra character") << "https://a\n" << false;
        QTest::newRow("ftp") << "ftp://files.example" << false;
        QTest::newRow("script scheme") << "javascript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("scheme is compared as written") << "HTTPS://ab" << false;
        QTest::newRow("prefix not at the start") << " https://ab" << false;
        QTest::newRow("empty") << "" << false;
    }
    void default_scope() {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        const shell::opener::OpenScope scope;
        QVERIFY(scope.is_valid());
        QCOMPARE(scope.accepts(address), accepted);
    }

    void payload_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("with");  // "-" for absent
        QTest::addColumn<QString>("error");
        QTest::newRow("path only") << R"({"path":"https://ab"})"
                                   << "https://ab"
                                   << "-"
                                   << "";
        QTest::newRow("path and with") << R"({"path":"tel:123","with":"Firefox"})"
                                       << "tel:123"
                                       << "Firefox"
                                       << "";
        QTest::newRow("with null is absent") << R"({"path":"x","with":null})"
                                             << "x"
                                             << "-"
                                             << "";
        QTest::newRow("missing path") << R"({"with":"firefox"})"
                                      << ""
                                      << "-"
                                      << "\"path\" must be a text";
        QTest::newRow("path not a text") << R"({"path":5})"
                                         << ""
                                         << "-"
                                         << "\"path\" must be a text";
        QTest::newRow("with not a text") << R"({"path":"x","with":1})"
                                         << ""
                                         << "-"
                                         << "\"with\" must be a text";
        QTest::newRow("not an object") << R"(["https://ab"])"
                                       << ""
                                       << "-"
                                       << "the payload is not a JSON object";
    }
    void payload() {
        QFETCH(QString, payload);
        QFETCH(QString, path);
        QFETCH(QString, with);
        QFETCH(QString, error);
        auto request = shell::opener::parse_open_request(payload.toStdString());
        if (!error.isEmpty()) {
            QVERIFY(!request.has_value());
            QCOMPARE(QString::fromStdString(request.error()), error);
            return;
        }
        QVERIFY(request.has_value());
        QCOMPARE(QString::fromStdString(request->path), path);
        QCOMPARE(request->with.has_value(), with != "-");
        if (request->with) {
            QCOMPARE(QString::fromStdString(*request->with), with);
        }
    }

    void plan_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("with");  // "-" for absent
        QTest::addColumn<QString>("program");
        QTest::addColumn<Arguments>("arguments");
        QTest::addColumn<bool>("detached");
        QTest::addColumn<QString>("error");
        const QString refused = QStringLiteral(
            "Scoped command argument at position 0 was found, but failed regex validation "
            "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+");
        QTest::newRow("system opener, detached")
            << "https://example.com/x"
            << "-" << QString::fromStdString(kFakeOpener) << Arguments{"https://example.com/x"}
            << true << "";
        QTest::newRow("address refused by the scope") << "mailto:?subject=x"
                                                      << "-"
                                                      << "" << Arguments{} << false << refused;
        QTest::newRow("unknown program")
            << "https://example.com"
            << "netscape"
            << "" << Arguments{} << false << "unknown program netscape";
        QTest::newRow("unknown program is reported before the scope")
            << "ftp://example.com"
            << "Netscape"
            << "" << Arguments{} << false << "unknown program Netscape";
        QTest::newRow("empty program name") << "https://example.com"
                                            << ""
                                            << "" << Arguments{} << false << "unknown program ";
        QTest::newRow("known program, refused address") << "ftp://example.com"
                                                        << "firefox"
                                                        << "" << Arguments{} << false << refused;
#ifdef __APPLE__
        QTest::newRow("browser by its application name")
            << "https://example.com"
            << "FireFox" << QString::fromStdString(kFakeOpener)
            << Arguments{"https://example.com", "-a", "Firefox"} << false << "";
        QTest::newRow("two-word browser")
            << "https://example.com"
            << "google chrome" << QString::fromStdString(kFakeOpener)
            << Arguments{"https://example.com", "-a", "Google Chrome"} << false << "";
        QTest::newRow("system opener unchanged")
            << "tel:123"
            << "OPEN" << QString::fromStdString(kFakeOpener) << Arguments{"tel:123", "-a", "open"}
            << false << "";
#else
        QTest::newRow("browser, any case")
            << "https://example.com"
            << "FireFox"
            << "firefox" << Arguments{"https://example.com"} << false << "";
        QTest::newRow("two-word browser")
            << "https://example.com"
            << "Google Chrome"
            << "google-chrome" << Arguments{"https://example.com"} << false << "";
        QTest::newRow("chromium") << "https://example.com"
                                  << "chromium"
                                  << "chromium" << Arguments{"https://example.com"} << false << "";
        QTest::newRow("gio opens with its verb")
            << "mailto:me@example.com"
            << "gio"
            << "gio" << Arguments{"open", "mailto:me@example.com"} << false << "";
        QTest::newRow("the other platform's opener name")
            << "tel:123"
            << "open"
            << "xdg-open" << Arguments{"tel:123"} << false << "";
#endif
    }
    void plan() {
        QFETCH(QString, address);
        QFETCH(QString, with);
        QFETCH(QString, program);
        QFETCH(Arguments, arguments);
        QFETCH(bool, detached);
        QFETCH(QString, error);
        shell::opener::OpenRequest request{address.toStdString(), std::nullopt};
        if (with != "-") {
            request.with = with.toStdString();
        }
        const shell::opener::OpenScope scope;
        auto launch = shell::opener::plan_open(request, scope, kFakeOpener);
        if (!error.isEmpty()) {
            QVERIFY(!launch.has_value());
            QCOMPARE(QString::fromStdString(launch.error()), error);
            return;
        }
        QVERIFY2(launch.has_value(), launch ? "" : launch.error().c_str());
        QCOMPARE(QString::fromStdString(launch->program), program);
        QCOMPARE(launch->arguments, arguments);
        QCOMPARE(launch->detached, detached);
    }

    void detached_opener_gets_the_address_in_a_session_of_its_own() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString record = dir.filePath("record");
        // Records its arguments, where its standard streams point and whether it leads a
        // session of its own.
        const QString opener = write_script(
            dir, "opener",
            QStringLiteral(
                "fds=\"$(readlink /proc/$$/fd/0) $(readlink /proc/$$/fd/1) $(readlink "
                "/proc/$$/fd/2)\"\n"
                "session=$(cut -d' ' -f6 /proc/$$/stat)\n"
                "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; printf '%s\\n' \"$fds\"; "
                "[ \"$session\" = \"$$\" ] && echo own-session; } > '%1.tmp'\n"
                "mv '%1.tmp' '%1'\n")
                .arg(record));
        shell::opener::OpenRequest request{"https://example.com/a b?c=$(id)", std::nullopt};
        auto launch =
            shell::opener::plan_open(request, shell::opener::OpenScope{}, opener.toStdString());
        QVERIFY(launch.has_value());
        QVERIFY(launch->detached);
        auto done = shell::opener::carry_out(*launch);
        QVERIFY2(done.has_value(), done ? "" : done.error().c_str());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record), 20000);
        QCOMPARE(read_text(record),
                 QStringLiteral("https://example.com/a b?c=$(id)\n/dev/null /dev/null /dev/null\n"
                                "own-session\n"));
    }

    void detached_launch_is_reaped() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString opener = write_script(dir, "opener", "exit 7\n");
        auto started = shell::process::start_detached(opener.toStdString(), {"x"});
        QVERIFY(started.has_value());
        const pid_t pid = *started;
        // Once it has ended, the reaper collects it: no zombie entry stays behind.
        QTRY_VERIFY_WITH_TIMEOUT(is_gone(pid), 20000);
    }

    void waited_launch_data() {
        QTest::addColumn<QString>("body");   // empty: no such program
        QTest::addColumn<QString>("error");  // empty: success; "%1" stands for the program path
        QTest::newRow("exit 0") << "exit 0\n"
                                << "";
        QTest::newRow("non-zero exit") << "echo no >&2; exit 3\n"
                                       << "Launcher %1 failed with 3";
        QTest::newRow("killed by a signal") << "kill -9 $$\n"
                                            << "Launcher %1 failed with signal 9";
        QTest::newRow("cannot be started") << ""
                                           << "No such file or directory";
    }
    void waited_launch() {
        QFETCH(QString, body);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program =
            body.isEmpty() ? dir.filePath("missing") : write_script(dir, "browser", body);
        const shell::opener::OpenLaunch launch{
            program.toStdString(), {"https://example.com"}, false};
        auto done = shell::opener::carry_out(launch);
        if (error.isEmpty()) {
            QVERIFY2(done.has_value(), done ? "" : done.error().c_str());
            return;
        }
        QVERIFY(!done.has_value());
        QCOMPARE(QString::fromStdString(done.error()),
                 error.contains("%1") ? error.arg(program) : error);
    }

    void detached_opener_that_cannot_start() {
        const shell::opener::OpenLaunch launch{
            "/nonexistent/opener", {"https://example.com"}, true};
        auto done = shell::opener::carry_out(launch);
        QVERIFY(!done.has_value());
        QCOMPARE(QString::fromStdString(done.error()), QStringLiteral("No such file or directory"));
    }
};

QTEST_GUILESS_MAIN(OpenCommandTest)
#include "test_open_command.moc"
