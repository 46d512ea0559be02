#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <string>

#include "shell/autostart/autostart_entry.h"
#include "shell/autostart/autostart_files.h"

using shell::autostart::Change;
using Text = std::optional<std::string>;
Q_DECLARE_METATYPE(Text)
Q_DECLARE_METATYPE(Change)

namespace {

const std::string kOn =
    "[Desktop Entry]\nType=Application\nName=Solvarinde Meet\nExec=solvarinde-meet --hidden\n";

Text with(const std::string& lines) {
    return kOn + lines;
}

shell::autostart::EntryFields fields(std::string program_path) {
    return {"Solvarinde Meet", "Video meetings", "solvarinde-meet", std::move(program_path)};
}

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString& path, const std::string& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.data(), qint64(text.size()));
}

// The line of `text` that starts with `key=`.
QByteArray line_of(const QByteArray& text, const QByteArray& key) {
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith(key + '=')) {
            return line.mid(key.size() + 1);
        }
    }
    return {};
}

}  // namespace

class AutostartTest : public QObject {
    Q_OBJECT
  private slots:
    void starts_at_login_data() {
        QTest::addColumn<Text>("user");
        QTest::addColumn<Text>("system");
        QTest::addColumn<bool>("on");
        const Text none;
        QTest::newRow("no file") << none << none << false;
        QTest::newRow("the user's entry") << Text(kOn) << none << true;
        QTest::newRow("the user's Hidden=true") << with("Hidden=true\n") << none << false;
        QTest::newRow("the user's X-GNOME-Autostart-enabled=false")
            << with("X-GNOME-Autostart-enabled=false\n") << none << false;
        QTest::newRow("X-GNOME-Autostart-enabled=0")
            << with("X-GNOME-Autostart-enabled=0\n") << none << false;
        QTest::newRow("spaces around the equals sign") << with("Hidden = true\n") << none << false;
        QTest::newRow("Hidden=false") << with("Hidden=false\n") << none << true;
        QTest::newRow("a commented-out Hidden") << with("#Hidden=true\n") << none << true;
        QTest::newRow("Hidden in another group")
            << with("[Desktop Action quit]\nHidden=true\n") << none << true;
        QTest::newRow("the last value counts")
            << with("Hidden=true\nHidden=false\n") << none << true;
        QTest::newRow("no [Desktop Entry] group")
            << Text("Exec=solvarinde-meet --hidden\n") << none << false;
        QTest::newRow("no Exec") << Text("[Desktop Entry]\nName=Solvarinde Meet\n") << none
                                 << false;
        QTest::newRow("a system entry") << none << Text(kOn) << true;
        QTest::newRow("a hidden system entry") << none << with("Hidden=true\n") << false;
        QTest::newRow("the user's Hidden=true masks a system entry")
            << with("Hidden=true\n") << Text(kOn) << false;
        QTest::newRow("the user's entry overrides a disabled system entry")
            << Text(kOn) << with("X-GNOME-Autostart-enabled=false\n") << true;
    }
    void starts_at_login() {
        QFETCH(Text, user);
        QFETCH(Text, system);
        QFETCH(bool, on);
        QCOMPARE(shell::autostart::starts_at_login(user, system), on);
    }

    void change_data() {
        QTest::addColumn<bool>("turn_on");
        QTest::addColumn<Text>("system");
        QTest::addColumn<Change>("change");
        QTest::newRow("on") << true << Text() << Change::Write;
        QTest::newRow("on over a system entry") << true << Text(kOn) << Change::Write;
        QTest::newRow("off") << false << Text() << Change::Remove;
        QTest::newRow("off with a system entry: masked")
            << false << Text(kOn) << Change::WriteHidden;
        QTest::newRow("off with a hidden system entry")
            << false << with("Hidden=true\n") << Change::Remove;
    }
    void change() {
        QFETCH(bool, turn_on);
        QFETCH(Text, system);
        QFETCH(Change, change);
        QCOMPARE(shell::autostart::change_for(turn_on, system), change);
    }

    void exec_line_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("exec");
        QTest::newRow("plain") << "/usr/bin/solvarinde-meet"
                               << QByteArray("/usr/bin/solvarinde-meet --hidden");
        QTest::newRow("a path with spaces")
            << "/opt/Solvarinde Meet/solvarinde-meet"
            << QByteArray("\"/opt/Solvarinde Meet/solvarinde-meet\" --hidden");
        // In quotes a backslash is escaped once for the quoting and once more for the string.
        QTest::newRow("quotes, dollar, backquote, backslash")
            << "/opt/a\"b$c`d\\e/run"
            << QByteArray("\"/opt/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e/run\" --hidden");
        QTest::newRow("a percent sign") << "/opt/100%/run" << QByteArray("/opt/100%%/run --hidden");
        QTest::newRow("a quote character alone")
            << "/opt/it's/run" << QByteArray("\"/opt/it's/run\" --hidden");
    }
    void exec_line() {
        QFETCH(QString, program);
        QFETCH(QByteArray, exec);
        const std::string text = shell::autostart::entry_text(fields(program.toStdString()), false);
        const QByteArray bytes = QByteArray::fromStdString(text);
        QCOMPARE(line_of(bytes, "Exec"), exec);
        QVERIFY(bytes.startsWith("[Desktop Entry]\n"));
        QVERIFY(shell::autostart::starts_at_login(text, std::nullopt));
        const std::string masked =
            shell::autostart::entry_text(fields(program.toStdString()), true);
        QVERIFY(!shell::autostart::starts_at_login(masked, std::nullopt));
    }

    // The facility on real folders: $XDG_CONFIG_HOME and $XDG_CONFIG_DIRS point into a
    // temporary folder.
    void init() {
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
        qputenv("XDG_CONFIG_HOME", folder_->filePath("home").toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS",
                (folder_->filePath("vendor") + ":" + folder_->filePath("system")).toLocal8Bit());
    }
    void cleanup() {
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_CONFIG_DIRS");
        folder_.reset();
    }

    void files_on_and_off() {
        shell::autostart::AutostartFiles files("com.example.meet", fields("/usr/bin/meet"));
        const QString user = folder_->filePath("home/autostart/com.example.meet.desktop");
        QCOMPARE(files.user_file_path(), user);
        QCOMPARE(files.enabled(), shell::Result<bool>(false));

        QVERIFY(files.set_enabled(true).has_value());
        QCOMPARE(line_of(read(user), "Exec"), QByteArray("/usr/bin/meet --hidden"));
        QCOMPARE(files.enabled(), shell::Result<bool>(true));
        // Written by renaming a finished file: nothing else is left in the folder.
        QCOMPARE(QDir(folder_->filePath("home/autostart")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"com.example.meet.desktop"});

        QVERIFY(files.set_enabled(false).has_value());
        QVERIFY(!QFile::exists(user));
        QCOMPARE(files.enabled(), shell::Result<bool>(false));
        QVERIFY(files.set_enabled(false).has_value());  // already off
    }

    void files_respect_the_users_hidden_entry() {
        shell::autostart::AutostartFiles files("com.example.meet", fields("/usr/bin/meet"));
        const QString user = files.user_file_path();
        write(user, kOn + "Hidden=true\n");
        QCOMPARE(files.enabled(), shell::Result<bool>(false));
        // Only the user's own choice from the menu replaces it.
        QVERIFY(files.set_enabled(true).has_value());
        QCOMPARE(files.enabled(), shell::Result<bool>(true));
        QCOMPARE(line_of(read(user), "Hidden"), QByteArray());
    }

    void files_mask_a_system_entry_and_never_touch_it() {
        shell::autostart::AutostartFiles files("com.example.meet", fields("/usr/bin/meet"));
        const QString system = folder_->filePath("system/autostart/com.example.meet.desktop");
        write(system, kOn);
        QCOMPARE(files.enabled(), shell::Result<bool>(true));
        QVERIFY(files.set_enabled(false).has_value());
        QCOMPARE(line_of(read(files.user_file_path()), "Hidden"), QByteArray("true"));
        QCOMPARE(files.enabled(), shell::Result<bool>(false));
        QCOMPARE(read(system), QByteArray::fromStdString(kOn));

        // The first folder of $XDG_CONFIG_DIRS that has the file decides.
        write(folder_->filePath("vendor/autostart/com.example.meet.desktop"),
              kOn + "Hidden=true\n");
        QVERIFY(QFile::remove(files.user_file_path()));
        QCOMPARE(files.enabled(), shell::Result<bool>(false));
        QVERIFY(files.set_enabled(false).has_value());
        QVERIFY(!QFile::exists(files.user_file_path()));
    }

    void files_report_a_folder_that_cannot_be_made() {
        shell::autostart::AutostartFiles files("com.example.meet", fields("/usr/bin/meet"));
        write(folder_->filePath("home/autostart"), "a file where the folder should be");
        const auto written = files.set_enabled(true);
        QVERIFY(!written.has_value());
        QVERIFY(written.error().find("autostart") != std::string::npos);
    }

  private:
    std::unique_ptr<QTemporaryDir> folder_;
};

QTEST_GUILESS_MAIN(AutostartTest)
#include "test_autostart.moc"
