// The process launcher: no shell, empty standard input, both outputs captured in full, the raw
// wait status, and the error number when a program cannot be started.
#include <QtTest>

#include <QTemporaryDir>

#include <stdlib.h>
#include <sys/stat.h>

#include "shell/api/process.h"

using Arguments = std::vector<std::string>;
Q_DECLARE_METATYPE(Arguments)

namespace {

QString write_script(const QTemporaryDir& dir, const QString& name, const QString& body) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    file.write(("#!/bin/sh\n" + body).toUtf8());
    file.close();
    ::chmod(path.toLocal8Bit().constData(), 0755);
    return path;
}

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
            << Arguments{} << 0 << QByteArray(300000, '\0') << QByteArray(200000, '\0');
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
};

QTEST_GUILESS_MAIN(ProcessLauncherTest)
#include "test_process_launcher.moc"
