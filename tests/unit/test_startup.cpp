#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

class StartupTest : public QObject {
    Q_OBJECT

    struct Outcome {
        int status;
        QString out;
        QString err;
    };

    Outcome probe(const QString& mode) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home_.path());
        env.insert("XDG_RUNTIME_DIR", home_.path());
        env.insert("XDG_DATA_HOME", home_.path() + "/data");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.start(STARTUP_PROBE, {mode});
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
        }
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    QTemporaryDir home_;

  private slots:
    void failing_configuration_ends_with_101_before_any_window() {
        const Outcome outcome = probe("failing-configuration");
        QCOMPARE(outcome.status, 101);
        QVERIFY2(outcome.err.contains("the version text does not parse\n"),
                 qPrintable(outcome.err));
        QVERIFY2(
            outcome.err.endsWith("the generated configuration failed fatally during creation\n"),
            qPrintable(outcome.err));
        // The GUI was never started: no web engine or window output of any kind.
        QCOMPARE(outcome.err.count('\n'), 2);
    }

    void failing_setup_hook_stops_start_up_with_101() {
        const Outcome outcome = probe("failing-setup");
        QCOMPARE(outcome.status, 101);
        QVERIFY2(outcome.err.contains("Failed to setup app: no tray for you\n"),
                 qPrintable(outcome.err));
    }

    void facilities_are_set_up_in_registration_order() {
        const Outcome outcome = probe("setup-order");
        QCOMPARE(outcome.status, 0);
        const QStringList expected{
            "registered single-instance", "registered shell", "registered deep-link",
            "prepare single-instance",    "prepare shell",    "prepare deep-link",
            "setup single-instance",      "setup shell",      "setup deep-link"};
        QCOMPARE(outcome.out.split('\n', Qt::SkipEmptyParts), expected);
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "test_startup.moc"
