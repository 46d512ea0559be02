#include <QtTest>

#include <optional>
#include <string>
#include <vector>

#include "shell/process/restart.h"

using shell::process::parse_place;
using shell::process::place_text;
using shell::process::restart_arguments;
using shell::process::WindowPlace;
using Arguments = std::vector<std::string>;

Q_DECLARE_METATYPE(Arguments)
Q_DECLARE_METATYPE(std::optional<WindowPlace>)

class RestartTest : public QObject {
    Q_OBJECT
  private slots:
    void keeps_what_the_new_instance_needs_data() {
        QTest::addColumn<Arguments>("arguments");
        QTest::addColumn<Arguments>("kept");
        QTest::newRow("none") << Arguments{"/usr/bin/solvarinde-meet"}
                              << Arguments{"/usr/bin/solvarinde-meet"};
        // Asked for in the window: it shows.
        QTest::newRow("started in the tray")
            << Arguments{"solvarinde-meet", "--hidden"} << Arguments{"solvarinde-meet"};
        // A one-time sign-in link was taken by the first instance already.
        QTest::newRow("started for links")
            << Arguments{"solvarinde-meet", "--open-url", "solvarinde://auth/done?token=1",
                         "--hidden"}
            << Arguments{"solvarinde-meet"};
        QTest::newRow("the rendering option stays")
            << Arguments{"solvarinde-meet", "--rendering=software", "--hidden"}
            << Arguments{"solvarinde-meet", "--rendering=software", "--hidden"};
        QTest::newRow("only the first argument is a mode")
            << Arguments{"solvarinde-meet", "--rendering=gpu", "--open-url", "x"}
            << Arguments{"solvarinde-meet", "--rendering=gpu", "--open-url", "x"};
    }
    void keeps_what_the_new_instance_needs() {
        QFETCH(Arguments, arguments);
        QFETCH(Arguments, kept);
        QCOMPARE(restart_arguments(arguments), kept);
    }

    void reads_the_place_handed_over_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<WindowPlace>>("place");
        QTest::newRow("a place") << "40,30,1280,800"
                                 << std::optional(WindowPlace{40, 30, 1280, 800});
        QTest::newRow("left of the first screen")
            << "-1920,0,800,600" << std::optional(WindowPlace{-1920, 0, 800, 600});
        QTest::newRow("no size") << "0,0,0,600" << std::optional<WindowPlace>();
        QTest::newRow("too few") << "1,2,3" << std::optional<WindowPlace>();
        QTest::newRow("too many") << "1,2,3,4,5" << std::optional<WindowPlace>();
        QTest::newRow("not a number") << "1,2,x,4" << std::optional<WindowPlace>();
        QTest::newRow("out of range") << "1,2,99999999999,4" << std::optional<WindowPlace>();
        QTest::newRow("empty") << "" << std::optional<WindowPlace>();
    }
    void reads_the_place_handed_over() {
        QFETCH(QString, text);
        QFETCH(std::optional<WindowPlace>, place);
        QCOMPARE(parse_place(text.toStdString()), place);
        if (place) {
            QCOMPARE(parse_place(place_text(*place)), place);
        }
    }
};

QTEST_APPLESS_MAIN(RestartTest)
#include "test_restart.moc"
