// The sign-in command: the command handler, the opener run through the search path, the log
// and marker files and the answer the page gets. Fake openers are placed first on PATH and HOME
// points at a temporary folder.
#include <QtTest>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <mutex>
#include <thread>

#include "config/build_settings.h"
#include "fake_app.h"
#include "lib/command_handler.h"
#include "lib/oauth_signin.h"
#include "lib/quoted_output.h"

namespace {

const QString kOpener = QString::fromLatin1(app::kSigninOpener.data(), app::kSigninOpener.size());

QString signin_url(std::string_view base = config::service_base_url) {
    return QString::fromStdString(std::string(base) + "/auth/signin?callbackUrl=" +
                                  std::string(base) + "/auth/desktop-bridge&auto=1");
}

class RecordingResponder : public shell::Responder {
  public:
    void resolve(std::string json) override {
        std::lock_guard lock(mutex);
        answers.push_back("resolve:" + json);
    }
    void reject(std::string text) override {
        std::lock_guard lock(mutex);
        answers.push_back("reject:" + text);
    }
    std::mutex mutex;
    std::vector<std::string> answers;
};

// Keeps the tasks it is given, so a test sees that the command went to the task runtime.
class TaskQueueApp : public fake::App {
  public:
    void spawn(std::function<void()> task) override { tasks.push_back(std::move(task)); }
    std::deque<std::function<void()>> tasks;
};

void write_file(const QString& path, const QByteArray& content, QFile::Permissions permissions) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    QVERIFY(file.setPermissions(permissions));
}

QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList lines_of(const QByteArray& content) {
    QStringList lines = QString::fromUtf8(content).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// Splits "[ts] rest" into the timestamp and the rest.
std::pair<QString, QString> stamped(const QString& line) {
    static const QRegularExpression form(QStringLiteral("^\\[(0|[1-9][0-9]*)\\] (.*)$"));
    const auto match = form.match(line);
    if (!match.hasMatch()) {
        return {QString(), line};
    }
    return {match.captured(1), match.captured(2)};
}

// Environment changes undone at the end of a test.
class Environment {
  public:
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                qputenv(name.c_str(), *value);
            } else {
                qunsetenv(name.c_str());
            }
        }
    }
    void set(const char* name, const QByteArray& value) {
        remember(name);
        qputenv(name, value);
    }
    void unset(const char* name) {
        remember(name);
        qunsetenv(name);
    }

  private:
    void remember(const char* name) {
        if (!saved_.contains(name)) {
            saved_[name] = qEnvironmentVariableIsSet(name)
                               ? std::optional<QByteArray>(qgetenv(name))
                               : std::nullopt;
        }
    }
    std::map<std::string, std::optional<QByteArray>> saved_;
};

}  // namespace

class SigninTest : public QObject {
    Q_OBJECT
  private:
    // A private HOME (with a Desktop folder unless told otherwise) and a folder of fake
    // programs that is the whole search path.
    struct Fixture {
        QTemporaryDir home;
        QTemporaryDir bin;
        Environment environment;

        QString log() const { return home.filePath("solvar-oauth.log"); }
        QString marker() const { return home.filePath("Desktop/solvar-oauth-RAN.txt"); }
        QString record() const { return home.filePath("opener-arguments"); }

        void set_up(bool desktop = true) {
            QVERIFY(home.isValid() && bin.isValid());
            if (desktop) {
                QVERIFY(QDir(home.path()).mkdir("Desktop"));
            }
            environment.set("HOME", home.path().toLocal8Bit());
            environment.set("PATH", bin.path().toLocal8Bit());
        }

        // A fake opener: records its arguments, then runs `body`.
        void add_opener(const QString& body) {
            const QString script = QStringLiteral(
                                       "#!/bin/sh\n"
                                       "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n")
                                       .arg(record()) +
                                   body;
            write_file(bin.filePath(kOpener), script.toUtf8(),
                       QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    };

    // Runs the command the way the bridge does: through the handler and its task.
    static std::vector<std::string> call(const std::string& payload = "{}") {
        TaskQueueApp app;
        auto responder = std::make_shared<RecordingResponder>();
        const shell::Invocation invocation{"open_oauth_signin", payload, "main", responder};
        if (!app::handle_command(app, invocation) || app.tasks.size() != 1 ||
            !responder->answers.empty()) {
            return {"the handler did not hand the command to the task runtime"};
        }
        app.tasks.front()();
        return responder->answers;
    }

  private slots:
    void command_handler_recognises_only_its_name_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("handled");
        QTest::newRow("exact") << QByteArray("open_oauth_signin") << true;
        QTest::newRow("case differs") << QByteArray("Open_oauth_signin") << false;
        QTest::newRow("trailing blank") << QByteArray("open_oauth_signin ") << false;
        QTest::newRow("one byte short") << QByteArray("open_oauth_signi") << false;
        QTest::newRow("trailing NUL and more") << QByteArray("open_oauth_signin\0x", 19) << false;
        QTest::newRow("facility form") << QByteArray("app/open_oauth_signin") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void command_handler_recognises_only_its_name() {
        QFETCH(QByteArray, name);
        QFETCH(bool, handled);
        TaskQueueApp app;
        auto responder = std::make_shared<RecordingResponder>();
        const shell::Invocation invocation{name.toStdString(), "{}", "main", responder};
        QCOMPARE(app::handle_command(app, invocation), handled);
        QCOMPARE(app.tasks.size(), std::size_t(handled ? 1 : 0));
        QVERIFY(responder->answers.empty());
    }

    void call_outcomes_data() {
        QTest::addColumn<QString>("opener");  // the fake opener's body; empty: none on PATH
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("second_line");  // the log line after the call line, unstamped
        const QString url = signin_url();
        const QString command = "'" + kOpener + " " + url + "'";
        QTest::newRow("opener succeeds")
            << "exit 0\n"
            << "{}"
            << "resolve:null"
            << "'" + kOpener + "' exit=status(0) stdout=\"\" stderr=\"\"";
        QTest::newRow("the page's own address is ignored")
            << "exit 0\n"
            << "{\"url\":\"https://evil.example/\",\"path\":\"x\"}"
            << "resolve:null"
            << "'" + kOpener + "' exit=status(0) stdout=\"\" stderr=\"\"";
        QTest::newRow("no opener on the search path")
            << ""
            << "{}"
            << "reject:failed to launch " + command + ": No such file or directory (errno 2)"
            << "'" + kOpener + "' spawn-err: No such file or directory (errno 2)";
        QTest::newRow("opener says boom and exits 1")
            << "printf 'boom\\n' >&2\nexit 1\n"
            << "{}"
            << "reject:" + command + " exited with status(256): boom\n"
            << "'" + kOpener + "' exit=status(256) stdout=\"\" stderr=\"boom\\n\"";
        // A browser run in the foreground writes for its whole session: the log and the answer
        // get the first 64 KiB of each output.
        const QString long_output = QString(64 * 1024, 'e') + QString::fromUtf8("\u2026 cut");
        QTest::newRow("opener writes much and fails")
            << "/usr/bin/head -c 70000 /dev/zero | /usr/bin/tr '\\000' e >&2\nexit 1\n"
            << "{}"
            << "reject:" + command + " exited with status(256): " + long_output
            << "'" + kOpener + "' exit=status(256) stdout=\"\" stderr=\"" + long_output + "\"";
        QTest::newRow("outputs escaped onto one line")
            << "printf 'a\"b\\\\c\\t\\r\\n\\000\\001\\177\\342\\200\\250\\303\\251'\n"
               "printf '\\377x' >&2\n"
            << "{}"
            << "resolve:null"
            << "'" + kOpener +
                   "' exit=status(0) stdout=\"a\\\"b\\\\c\\t\\r\\n\\0\\u{1}\\u{7f}"
                   "\\u{2028}\u00e9\" stderr=\"\ufffdx\"";
    }
    void call_outcomes() {
        QFETCH(QString, opener);
        QFETCH(QString, payload);
        QFETCH(QString, answer);
        QFETCH(QString, second_line);
        Fixture fixture;
        fixture.set_up();
        if (!opener.isEmpty()) {
            fixture.add_opener(opener);
        }

        const auto answers = call(payload.toStdString());
        QCOMPARE(answers.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(answers.front()), answer);

        const QString url = signin_url();
        const QByteArray marker = read_file(fixture.marker());
        QVERIFY(marker.endsWith(" open_oauth_signin ran for url=" + url.toUtf8() + "\n"));
        QCOMPARE(marker.count('\n'), 1);
        QVERIFY(!marker.startsWith(' '));

        const QStringList log = lines_of(read_file(fixture.log()));
        QCOMPARE(log.size(), 2);
        const auto [call_stamp, call_line] = stamped(log[0]);
        const auto [result_stamp, result_line] = stamped(log[1]);
        QVERIFY2(!call_stamp.isEmpty(), qPrintable(log[0]));
        QCOMPARE(result_stamp, call_stamp);
        QCOMPARE(call_line, "open_oauth_signin invoked, url=" + url);
        QCOMPARE(result_line, second_line);

        if (!opener.isEmpty()) {
            QCOMPARE(QString::fromUtf8(read_file(fixture.record())), url + "\n");
        }
    }

    void no_desktop_folder_changes_nothing_else() {
        Fixture fixture;
        fixture.set_up(false);
        fixture.add_opener("exit 0\n");
        QCOMPARE(call(), std::vector<std::string>{"resolve:null"});
        QVERIFY(!QFileInfo::exists(fixture.marker()));
        QCOMPARE(lines_of(read_file(fixture.log())).size(), 2);
    }

    void marker_holds_the_latest_call_and_log_grows() {
        Fixture fixture;
        fixture.set_up();
        fixture.add_opener("exit 0\n");
        write_file(fixture.marker(), "an older and much longer content\nwith two lines\n",
                   QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(call(), std::vector<std::string>{"resolve:null"});
        QCOMPARE(call(), std::vector<std::string>{"resolve:null"});
        QCOMPARE(read_file(fixture.marker()).count('\n'), 1);
        QCOMPARE(lines_of(read_file(fixture.log())).size(), 4);
    }

    void directory_in_place_of_the_log() {
        Fixture fixture;
        fixture.set_up();
        fixture.add_opener("exit 0\n");
        QVERIFY(QDir(fixture.home.path()).mkdir("solvar-oauth.log"));
        QCOMPARE(call(), std::vector<std::string>{"resolve:null"});
        QVERIFY(QFileInfo(fixture.log()).isDir());
        QVERIFY(QDir(fixture.log()).isEmpty());
        QVERIFY(QFileInfo::exists(fixture.marker()));
    }

    void new_files_take_the_umask_data() {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("mode");
        QTest::newRow("022") << 022 << 0644;
        QTest::newRow("027") << 027 << 0640;
        QTest::newRow("000") << 0 << 0666;
    }
    void new_files_take_the_umask() {
        QFETCH(int, mask);
        QFETCH(int, mode);
        Fixture fixture;
        fixture.set_up();
        fixture.add_opener("exit 0\n");
        const mode_t previous = ::umask(static_cast<mode_t>(mask));
        const auto answers = call();
        ::umask(previous);
        QCOMPARE(answers, std::vector<std::string>{"resolve:null"});
        for (const QString& path : {fixture.log(), fixture.marker()}) {
            struct stat info {};
            QCOMPARE(::stat(path.toLocal8Bit().constData(), &info), 0);
            QCOMPARE(int(info.st_mode & 0777), mode);
        }
    }

    void files_are_closed_before_the_reply() {
        Fixture fixture;
        fixture.set_up();
        fixture.add_opener("exit 0\n");
        QCOMPARE(call(), std::vector<std::string>{"resolve:null"});
        const QDir descriptors(QStringLiteral("/proc/self/fd"));
        for (const QFileInfo& entry :
             descriptors.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = entry.symLinkTarget();
            QVERIFY2(target != fixture.log() && target != fixture.marker(), qPrintable(target));
        }
    }

    void two_concurrent_calls_write_four_intact_lines() {
        Fixture fixture;
        fixture.set_up();
        // Each opener waits until the other one has started too, so both calls overlap.
        const QString home = fixture.home.path();
        fixture.add_opener(
            "PATH=/usr/bin:/bin\n"
            ": > '" +
            home +
            "/started.'$$\n"
            "i=0\n"
            "while [ \"$(ls '" +
            home +
            "' | grep -c '^started')\" -lt 2 ] && "
            "[ $i -lt 400 ]; do\n"
            "  sleep 0.05; i=$((i+1))\n"
            "done\n"
            "printf 'long output %0200d' 0\n");
        std::vector<std::string> first;
        std::vector<std::string> second;
        std::thread a([&] { first = call(); });
        std::thread b([&] { second = call(); });
        a.join();
        b.join();
        QCOMPARE(first, std::vector<std::string>{"resolve:null"});
        QCOMPARE(second, std::vector<std::string>{"resolve:null"});

        const QString url = signin_url();
        const QString exit_line = "'" + kOpener + "' exit=status(0) stdout=\"long output " +
                                  QString(200, '0') + "\" stderr=\"\"";
        const QStringList log = lines_of(read_file(fixture.log()));
        QCOMPARE(log.size(), 4);
        int calls = 0;
        int exits = 0;
        for (const QString& line : log) {
            const auto [stamp, rest] = stamped(line);
            QVERIFY2(!stamp.isEmpty(), qPrintable(line));
            calls += rest == "open_oauth_signin invoked, url=" + url;
            exits += rest == exit_line;
        }
        QCOMPARE(calls, 2);
        QCOMPARE(exits, 2);
    }

    void home_falls_back_to_tmp_data() {
        QTest::addColumn<bool>("unset");
        QTest::newRow("HOME unset") << true;
        QTest::newRow("HOME not UTF-8") << false;
    }
    void home_falls_back_to_tmp() {
        QFETCH(bool, unset);
        Fixture fixture;
        fixture.set_up();
        fixture.add_opener("exit 0\n");
        if (unset) {
            fixture.environment.unset("HOME");
        } else {
            fixture.environment.set("HOME", fixture.home.path().toLocal8Bit() + "/\xff\xfe");
        }
        const QString log = QStringLiteral("/tmp/solvar-oauth.log");
        const bool existed = QFileInfo::exists(log) || QFileInfo(log).isSymLink();
        // A base of this run's own, to find our lines among those of other runs.
        const std::string base =
            "http://fallback-" + std::to_string(::getpid()) + "-" + (unset ? "a" : "b") + ".test";
        auto result = app::open_oauth_signin(base);
        QVERIFY(result.has_value());
        const QStringList lines = lines_of(read_file(log));
        if (!existed) {
            QFile::remove(log);
        }
        const QString url = signin_url(base);
        const QString call_line = "open_oauth_signin invoked, url=" + url;
        int ours = 0;
        for (const QString& line : lines) {
            ours += stamped(line).second == call_line;
        }
        QCOMPARE(ours, 1);
        QVERIFY(!QFileInfo::exists(fixture.log()));
        QVERIFY(!QFileInfo::exists(fixture.marker()));
    }

    void fallback_home_does_not_follow_links() {
        const QString log = QStringLiteral("/tmp/solvar-oauth.log");
        if (QFileInfo::exists(log) || QFileInfo(log).isSymLink()) {
            QSKIP("/tmp/solvar-oauth.log exists already; the link case needs the name free");
        }
        Fixture fixture;
        fixture.set_up();
        fixture.add_opener("exit 0\n");
        fixture.environment.unset("HOME");
        const QString target = fixture.home.filePath("victim");
        write_file(target, "untouched\n", QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(QFile::link(target, log));
        auto result = app::open_oauth_signin("http://link-" + std::to_string(::getpid()) + ".test");
        QFile::remove(log);
        QVERIFY(result.has_value());
        QCOMPARE(read_file(target), QByteArray("untouched\n"));
    }

    void quoting_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("empty") << QByteArray() << "\"\"";
        QTest::newRow("plain") << QByteArray("plain text") << "\"plain text\"";
        QTest::newRow("named escapes")
            << QByteArray("\\\"\t\r\n\0", 6) << "\"\\\\\\\"\\t\\r\\n\\0\"";
        QTest::newRow("other controls") << QByteArray("\x1b[0m\x7f") << "\"\\u{1b}[0m\\u{7f}\"";
        QTest::newRow("C1 control") << QByteArray("\xc2\x85") << "\"\\u{85}\"";
        QTest::newRow("line separators")
            << QByteArray("\xe2\x80\xa8\xe2\x80\xa9") << "\"\\u{2028}\\u{2029}\"";
        QTest::newRow("printable non-ASCII kept") << QByteArray("caf\xc3\xa9 \xf0\x9f\x99\x82")
                                                  << QString::fromUtf8("\"caf\u00e9 \U0001F642\"");
        QTest::newRow("invalid UTF-8 replaced")
            << QByteArray("a\xff\xc3") << QString::fromUtf8("\"a\ufffd\ufffd\"");
    }
    void quoting() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, quoted);
        const std::string out = app::quote_output(bytes.toStdString());
        QCOMPARE(QString::fromStdString(out), quoted);
        QVERIFY(out.find('\n') == std::string::npos);
    }
};

QTEST_GUILESS_MAIN(SigninTest)
#include "test_signin.moc"
