#include <QtTest>

#include <optional>
#include <string>
#include <vector>

#include "shell/navigation/history_policy.h"

using shell::navigation::HistoryStep;
using shell::navigation::Key;
using shell::navigation::Modifiers;
using shell::navigation::MouseButton;

Q_DECLARE_METATYPE(HistoryStep)
Q_DECLARE_METATYPE(Key)
Q_DECLARE_METATYPE(Modifiers)
Q_DECLARE_METATYPE(MouseButton)

namespace {

const char* const kService = "https://meet.example.com";

Modifiers alt() {
    return Modifiers{true, false, false, false};
}

}  // namespace

class HistoryPolicyTest : public QObject {
    Q_OBJECT
  private slots:
    void keys_data() {
        QTest::addColumn<Key>("key");
        QTest::addColumn<Modifiers>("modifiers");
        QTest::addColumn<HistoryStep>("step");

        QTest::newRow("Alt+Left") << Key::Left << alt() << HistoryStep::Back;
        QTest::newRow("Alt+Right") << Key::Right << alt() << HistoryStep::Forward;
        QTest::newRow("Left alone moves the caret")
            << Key::Left << Modifiers{} << HistoryStep::None;
        QTest::newRow("Alt+Shift+Left selects")
            << Key::Left << Modifiers{true, false, true, false} << HistoryStep::None;
        QTest::newRow("Ctrl+Alt+Right")
            << Key::Right << Modifiers{true, true, false, false} << HistoryStep::None;
        QTest::newRow("back key") << Key::Back << Modifiers{} << HistoryStep::Back;
        QTest::newRow("forward key") << Key::Forward << Modifiers{} << HistoryStep::Forward;
        QTest::newRow("Alt with another key") << Key::Other << alt() << HistoryStep::None;
    }
    void keys() {
        QFETCH(Key, key);
        QFETCH(Modifiers, modifiers);
        QFETCH(HistoryStep, step);
        QCOMPARE(shell::navigation::step_for_key(key, modifiers), step);
    }

    void buttons_data() {
        QTest::addColumn<MouseButton>("button");
        QTest::addColumn<HistoryStep>("step");

        QTest::newRow("back button") << MouseButton::Back << HistoryStep::Back;
        QTest::newRow("forward button") << MouseButton::Forward << HistoryStep::Forward;
        QTest::newRow("any other button is the page's") << MouseButton::Other << HistoryStep::None;
    }
    void buttons() {
        QFETCH(MouseButton, button);
        QFETCH(HistoryStep, step);
        QCOMPARE(shell::navigation::step_for_button(button), step);
    }

    void targets_data() {
        QTest::addColumn<HistoryStep>("step");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("current");
        // -1: no move.
        QTest::addColumn<int>("target");

        const QString start = "meetapp://localhost/index.html";
        const QString room = "https://meet.example.com/room/7";
        const QString lobby = "https://meet.example.com/";
        const QString away = "https://news.test/a";
        const QString further = "https://news.test/b";
        const QString third = "https://video.test/c";

        QTest::newRow("back within the service")
            << HistoryStep::Back << QStringList{start, lobby, room} << 2 << 1;
        QTest::newRow("back from another site: one step to the meeting")
            << HistoryStep::Back << QStringList{start, room, away} << 2 << 1;
        QTest::newRow("back from far on other sites: the latest meeting entry")
            << HistoryStep::Back << QStringList{lobby, room, away, further, third} << 4 << 1;
        QTest::newRow("back from another site, forward entries left alone")
            << HistoryStep::Back << QStringList{room, away, further, lobby} << 2 << 0;
        QTest::newRow("another site and no meeting before it: one step")
            << HistoryStep::Back << QStringList{start, away, further} << 2 << 1;
        QTest::newRow("a look-alike host is another site")
            << HistoryStep::Back << QStringList{room, away, "https://meet.example.com.evil.test/"}
            << 2 << 0;
        QTest::newRow("back at the first entry")
            << HistoryStep::Back << QStringList{room} << 0 << -1;
        QTest::newRow("forward is one step, whichever site")
            << HistoryStep::Forward << QStringList{room, away, further} << 0 << 1;
        QTest::newRow("forward at the last entry")
            << HistoryStep::Forward << QStringList{room, away} << 1 << -1;
        QTest::newRow("no step") << HistoryStep::None << QStringList{room, away} << 1 << -1;
        QTest::newRow("current out of range")
            << HistoryStep::Back << QStringList{room, away} << 2 << -1;
    }
    void targets() {
        QFETCH(HistoryStep, step);
        QFETCH(QStringList, entries);
        QFETCH(int, current);
        QFETCH(int, target);
        std::vector<std::string> addresses;
        for (const QString& entry : entries) {
            addresses.push_back(entry.toStdString());
        }
        const std::optional<std::size_t> found = shell::navigation::history_target(
            step, addresses, static_cast<std::size_t>(current), kService);
        QCOMPARE(found ? static_cast<int>(*found) : -1, target);
    }
};

QTEST_GUILESS_MAIN(HistoryPolicyTest)
#include "test_history_policy.moc"
