// The process launcher: no shell, empty standard input, the beginning of both outputs captured,
// the raw wait status, and the error number when a program cannot be started or its end not
// learned. The launch waits for the program, not for a program it leaves running with its outputs,
// and no stray descriptor of ours reaches it.
#include <QtTest>

#include <QScopeGuard>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "launch_fixture.h"
#include "shell/api/process.h"

using launch_fixture::write_script;

namespace {

// The numbers 1..count, one a line, as seq prints them.
QByteArray numbers(int count) {
    QByteArray text;
    for (int i = 1; i <= count; ++i) {
        text += QByteArray::number(i) + '\n';
    }
    return text;
}

// What is kept of each output, and the mark that follows it where there was more.
constexpr int kKept = 64 * 1024;
const QByteArray kCut("\xe2\x80\xa6 cut");

QByteArray kept(const QByteArray& output) {
    return output.size() > kKept ? output.left(kKept) + kCut : output;
}

// Ends the program whose process id the script wrote to `pid_file`: it is not our child, so it
// is only signalled, and the init process collects it.
void end_left_running(const QString& pid_file) {
    QFile file(pid_file);
    if (file.open(QIODevice::ReadOnly)) {
        const pid_t pid = file.readAll().trimmed().toInt();
        if (pid > 0) {
            ::kill(pid, SIGKILL);
        }
    }
}

// Runs the script `body` with `pid_file` as $1, and compares its wait status and outputs.
void run_script_and_compare(const QTemporaryDir& dir, const QString& body, const QString& pid_file,
                            int status, const QByteArray& out, const QByteArray& err) {
    const QString program = write_script(dir, "program", body);
    auto ran = shell::process::run_and_wait(program.toStdString(), {pid_file.toStdString()});
    QVERIFY(ran.has_value());
    QCOMPARE(ran->wait_status, status);
    QCOMPARE(QByteArray::fromStdString(ran->standard_output), out);
    QCOMPARE(QByteArray::fromStdString(ran->standard_error), err);
}

// Reports which of the descriptors 0, 1, 2 and $2 the script has open, into the file $1.
const QString kDescriptorProbe =
    "for n in 0 1 2 \"$2\"; do [ -e /dev/fd/$n ] && printf '%s ' \"$n\"; done > \"$1.tmp\"\n"
    "mv \"$1.tmp\" \"$1\"\n";

}  // namespace

class ProcessLauncherTest : public QObject {
    Q_OBJECT
  private slots:
    void run_and_wait_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<Arguments>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("exit 0, nothing printed")
            << "exit 0\n"
            << Arguments{} << 0 << QByteArray() << QByteArray();
        QTest::newRow("exit 1 reads as 256") << "exit 1\n"
                                             << Arguments{} << 256 << QByteArray() << QByteArray();
        QTest::newRow("exit 3 reads as 768") << "exit 3\n"
                                             << Arguments{} << 768 << QByteArray() << QByteArray();
        QTest::newRow("killed by signal 9 reads as 9")
            << "kill -9 $$\n"
            << Arguments{} << 9 << QByteArray() << QByteArray();
        QTest::newRow("outputs kept apart")
            << "printf 'to out'; printf 'boom\\n' >&2\n"
            << Arguments{} << 0 << QByteArray("to out") << QByteArray("boom\n");
        QTest::newRow("standard input is empty")
            << "cat; echo \"[$?]\"\n"
            << Arguments{} << 0 << QByteArray("[0]\n") << QByteArray();
        QTest::newRow("arguments reach it verbatim, no shell")
            << "for a in \"$@\"; do printf '<%s>' \"$a\"; done\n"
            << Arguments{"a b", "$(id)", "*", "", "x;y"} << 0
            << QByteArray("<a b><$(id)><*><><x;y>") << QByteArray();
        QTest::newRow("bytes kept as they are")
            << "printf '\\000\\377'\n"
            << Arguments{} << 0 << QByteArray("\0\xff", 2) << QByteArray();
        // Both pipes carry far more than a pipe buffer, so neither may stall the other.
        QTest::newRow("large outputs on both streams")
            << "head -c 300000 /dev/zero; head -c 200000 /dev/zero >&2\n"
            << Arguments{} << 0 << kept(QByteArray(300000, '\0')) << kept(QByteArray(200000, '\0'));
    }
    void run_and_wait() {
        QFETCH(QString, body);
        QFETCH(Arguments, arguments);
        QFETCH(int, status);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = write_script(dir, "program", body);
        auto ran = shell::process::run_and_wait(program.toStdString(), arguments);
        QVERIFY(ran.has_value());
        QCOMPARE(ran->wait_status, status);
        QCOMPARE(QByteArray::fromStdString(ran->standard_output), out);
        QCOMPARE(QByteArray::fromStdString(ran->standard_error), err);
    }

    // The desktop's leave to bring a window forward was given to this program: the programs it
    // starts get the rest of its environment, whether it waits for them or not.
    void the_desktop_s_activation_tokens_stay_with_the_program_data() {
        QTest::addColumn<bool>("detached");
        QTest::newRow("waited for") << false;
        QTest::newRow("detached") << true;
    }
    void the_desktop_s_activation_tokens_stay_with_the_program() {
        QFETCH(bool, detached);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program =
            write_script(dir, "record-environment", "env > \"$1.tmp\"\nmv \"$1.tmp\" \"$1\"\n");
        const QString record = dir.filePath("environment");
        const auto restore = qScopeGuard([] {
            qunsetenv("XDG_ACTIVATION_TOKEN");
            qunsetenv("DESKTOP_STARTUP_ID");
            qunsetenv("SOLVARINDE_TEST_MARK");
        });
        qputenv("XDG_ACTIVATION_TOKEN", "launch-token");
        qputenv("DESKTOP_STARTUP_ID", "launcher_TIME7");
        qputenv("SOLVARINDE_TEST_MARK", "kept");
        if (detached) {
            QVERIFY(shell::process::start_detached(program.toStdString(), {record.toStdString()})
                        .has_value());
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 30000);
        } else {
            auto ran = shell::process::run_and_wait(program.toStdString(), {record.toStdString()});
            QVERIFY(ran.has_value());
            QCOMPARE(ran->wait_status, 0);
        }
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QVERIFY(lines.contains("SOLVARINDE_TEST_MARK=kept"));
        for (const QByteArray& line : lines) {
            QVERIFY2(!line.startsWith("XDG_ACTIVATION_TOKEN=") &&
                         !line.startsWith("DESKTOP_STARTUP_ID="),
                     line.constData());
        }
    }

    // Once fixed, the environment programs get (and the search path they are found on) is the
    // one of that moment: a change to the process's environment afterwards, as the toolkit
    // makes on its own thread, reaches no launch. Checked in a child process, which keeps the
    // fixed environment to itself.
    void a_fixed_environment_is_what_programs_get() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = write_script(dir, "print-later", "printf '%s' \"$LATER\"\n");
        QTemporaryDir later_bin;
        QVERIFY(later_bin.isValid());
        write_script(later_bin, "found-later", "exit 0\n");
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("LATER", "before", 1);
            shell::process::fix_launch_environment();
            ::setenv("LATER", "after", 1);
            ::setenv("XDG_ACTIVATION_TOKEN", "a tray host's", 1);
            const std::string path = later_bin.path().toStdString() + ":" + std::getenv("PATH");
            ::setenv("PATH", path.c_str(), 1);
            auto printed = shell::process::run_and_wait(program.toStdString(), {});
            if (!printed || printed->standard_output != "before") {
                ::_exit(2);
            }
            auto found = shell::process::run_and_wait("found-later", {});
            if (found || found.error().error_number != ENOENT) {
                ::_exit(3);
            }
            for (const std::string& entry : shell::process::launch_environment()) {
                if (entry.starts_with("XDG_ACTIVATION_TOKEN=")) {
                    ::_exit(4);
                }
            }
            ::_exit(0);
        }
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void program_is_found_on_the_search_path() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        write_script(dir, "found-on-path", "printf \"$0\"\n");
        const QByteArray saved = qgetenv("PATH");
        qputenv("PATH", dir.path().toLocal8Bit() + ":" + saved);
        auto ran = shell::process::run_and_wait("found-on-path", {});
        qputenv("PATH", saved);
        QVERIFY(ran.has_value());
        QCOMPARE(QString::fromStdString(ran->standard_output), dir.filePath("found-on-path"));
    }

    // The beginning of an output is kept and the rest dropped, but all of it is read: the
    // program never waits on a full pipe, and one left running that goes on writing holds
    // nothing up. The script gets the file for a left-running program's process id as $1.
    void keeps_the_beginning_of_a_long_output_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("exactly what is kept") << "head -c 65536 /dev/zero | tr '\\000' a\n"
                                              << QByteArray(kKept, 'a') << QByteArray();
        QTest::newRow("one byte more") << "head -c 65537 /dev/zero | tr '\\000' a\n"
                                       << QByteArray(kKept, 'a') + kCut << QByteArray();
        QTest::newRow("far more, then a line on the other output")
            << "head -c 20000000 /dev/zero; echo done >&2\n"
            << QByteArray(kKept, '\0') + kCut << QByteArray("done\n");
        QTest::newRow("left running, writing on")
            << "seq 1 30000; yes & echo $! > \"$1\"\n"
            << numbers(30000).left(kKept) + kCut << QByteArray();
    }
    void keeps_the_beginning_of_a_long_output() {
        QFETCH(QString, body);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString pid_file = dir.filePath("left-running");
        const auto cleanup = qScopeGuard([&] { end_left_running(pid_file); });
        run_script_and_compare(dir, body, pid_file, 0, out, err);
    }

    void failures_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("error_number");
        QTest::newRow("not on the search path") << "no-such-program-anywhere" << ENOENT;
        QTest::newRow("no such path") << "/nonexistent/program" << ENOENT;
        QTest::newRow("not executable") << "%dir%/plain-file" << EACCES;
    }
    void failures() {
        QFETCH(QString, program);
        QFETCH(int, error_number);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile plain(dir.filePath("plain-file"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        program.replace("%dir%", dir.path());
        auto ran = shell::process::run_and_wait(program.toStdString(), {});
        QVERIFY(!ran.has_value());
        QCOMPARE(ran.error().error_number, error_number);
        const std::string expected = std::strerror(error_number) + std::string(" (errno ") +
                                     std::to_string(error_number) + ")";
        QCOMPARE(ran.error().describe(), expected);
        auto detached = shell::process::start_detached(program.toStdString(), {});
        QVERIFY(!detached.has_value());
        QCOMPARE(detached.error().error_number, error_number);
    }

    // The system opener starts the browser and ends; the browser keeps the opener's outputs open
    // for as long as it runs. The script gets the file for that program's process id as $1.
    void program_left_running_keeps_the_outputs_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("prints, leaves a program running, exits 0")
            << "printf 'opened\\n'; printf 'note\\n' >&2\n"
               "sleep 600 & echo $! > \"$1\"\n"
               "exit 0\n"
            << 0 << QByteArray("opened\n") << QByteArray("note\n");
        // Far more than a pipe buffer right before the end, in writes that fill the pipe: its
        // tail is still queued when the program ends.
        QTest::newRow("leaves a program running, prints much, exits 0")
            << "sleep 600 & echo $! > \"$1\"\n"
               "seq 1 60000 > \"$1.out\"; seq 1 40000 > \"$1.err\"\n"
               "cat \"$1.err\" >&2; exec cat \"$1.out\"\n"
            << 0 << kept(numbers(60000)) << kept(numbers(40000));
        QTest::newRow("leaves a program running, fails")
            << "sleep 600 & echo $! > \"$1\"\n"
               "echo 'no browser' >&2\n"
               "exit 1\n"
            << 256 << QByteArray() << QByteArray("no browser\n");
    }
    void program_left_running_keeps_the_outputs() {
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString pid_file = dir.filePath("left-running");
        const auto cleanup = qScopeGuard([&] { end_left_running(pid_file); });
        run_script_and_compare(dir, body, pid_file, status, out, err);
        if (QTest::currentTestFailed()) {
            return;
        }
        // The case really had a program holding the outputs when the call returned.
        QFile left(pid_file);
        QVERIFY(left.open(QIODevice::ReadOnly));
        const pid_t pid = left.readAll().trimmed().toInt();
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid, 0), 0);
    }

    // A descriptor that its owner left inheritable (no close-on-exec) stays behind; the standard
    // streams are there, which shows the probe sees open descriptors.
    void descriptors_above_standard_error_stay_behind_data() {
        QTest::addColumn<bool>("detached");
        QTest::newRow("waited for") << false;
        QTest::newRow("detached") << true;
    }
    void descriptors_above_standard_error_stay_behind() {
        QFETCH(bool, detached);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = write_script(dir, "probe", kDescriptorProbe);
        const int opened = ::open(program.toLocal8Bit().constData(), O_RDONLY);
        QVERIFY(opened >= 0);
        // Above any descriptor the shell keeps for itself; F_DUPFD leaves close-on-exec off.
        const int inherited = ::fcntl(opened, F_DUPFD, 50);
        ::close(opened);
        QVERIFY(inherited >= 0);
        const auto cleanup = qScopeGuard([&] { ::close(inherited); });
        QCOMPARE(::fcntl(inherited, F_GETFD) & FD_CLOEXEC, 0);

        const QString result = dir.filePath("open-descriptors");
        const std::vector<std::string> arguments{result.toStdString(), std::to_string(inherited)};
        if (detached) {
            QVERIFY(shell::process::start_detached(program.toStdString(), arguments).has_value());
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(result), 30000);
        } else {
            auto ran = shell::process::run_and_wait(program.toStdString(), arguments);
            QVERIFY(ran.has_value());
            QCOMPARE(ran->wait_status, 0);
        }
        QFile found(result);
        QVERIFY(found.open(QIODevice::ReadOnly));
        QCOMPARE(found.readAll(), QByteArray("0 1 2 "));
    }

    // With SIGCHLD ignored the kernel collects the program, and its status is lost: that is a
    // failure, not an exit status of 0.
    void a_failed_wait_is_a_failure() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = write_script(dir, "program", "exit 0\n");
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        struct sigaction saved {};
        QCOMPARE(::sigaction(SIGCHLD, &ignore, &saved), 0);
        auto ran = shell::process::run_and_wait(program.toStdString(), {});
        ::sigaction(SIGCHLD, &saved, nullptr);
        QVERIFY(!ran.has_value());
        QCOMPARE(ran.error().error_number, ECHILD);
    }
};

QTEST_GUILESS_MAIN(ProcessLauncherTest)
#include "test_process_launcher.moc"
