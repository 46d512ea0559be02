#include <QtTest>

#include "fake_app.h"
#include "lib/handlers.h"
#include "lib/main_window.h"
#include "lib/setup_hook.h"
#include "lib/tray_image.h"
#include "shell/api/config.h"

using Log = std::vector<std::string>;
Q_DECLARE_METATYPE(Log)

namespace {

QStringList as_list(const Log& log) {
    QStringList list;
    for (const auto& entry : log) {
        list << QString::fromStdString(entry);
    }
    return list;
}

std::set<std::string> failing_from(const QString& text) {
    std::set<std::string> failing;
    for (const QString& kind : text.split(',', Qt::SkipEmptyParts)) {
        failing.insert(kind.toStdString());
    }
    return failing;
}

shell::TrayEvent click(shell::MouseButton button, shell::ButtonState state) {
    return {shell::TrayEvent::Kind::Click, button, state};
}

}  // namespace

class HandlersTest : public QObject {
    Q_OBJECT
  private slots:
    void toggle_data() {
        QTest::addColumn<bool>("window_exists");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("host");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("visible: hide")
            << true << true << true << ""
            << QStringList{"find:main", "is_visible:main", "host_present", "hide:main"};
        QTest::newRow("hidden: show then focus")
            << true << false << true << ""
            << QStringList{"find:main", "is_visible:main", "show:main", "set_focus:main"};
        QTest::newRow("no window: nothing")
            << false << true << true << "" << QStringList{"find:main"};
        QTest::newRow("failing query counts as hidden")
            << true << true << true << "is_visible"
            << QStringList{"find:main", "is_visible:main", "show:main", "set_focus:main"};
        QTest::newRow("focus runs although show failed")
            << true << false << true << "show,set_focus"
            << QStringList{"find:main", "is_visible:main", "show:main", "set_focus:main"};
        QTest::newRow("failing hide is dropped")
            << true << true << true << "hide"
            << QStringList{"find:main", "is_visible:main", "host_present", "hide:main"};
        // With no tray to bring it back from, the window is never hidden.
        QTest::newRow("visible, no tray host: stays, brought forward")
            << true << true << false << ""
            << QStringList{"find:main", "is_visible:main", "host_present", "show:main",
                           "set_focus:main"};
        QTest::newRow("hidden, no tray host: shown")
            << true << false << false << ""
            << QStringList{"find:main", "is_visible:main", "show:main", "set_focus:main"};
    }
    void toggle() {
        QFETCH(bool, window_exists);
        QFETCH(bool, visible);
        QFETCH(bool, host);
        QFETCH(QString, failing);
        QFETCH(QStringList, expected);
        fake::App app;
        if (!window_exists) {
            app.windows.clear();
        }
        app.visible["main"] = visible;
        app.fake_tray().host = host;
        app.failing = failing_from(failing);
        app::toggle_main_window(app);
        QCOMPARE(as_list(app.log), expected);
        if (window_exists && !host) {
            QVERIFY(app.visible["main"]);
        }
    }

    void tray_host_change_data() {
        QTest::addColumn<bool>("host_present");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("expected");
        const QStringList shown{"find:main", "is_visible:main", "host_present", "show:main",
                                "set_focus:main"};
        QTest::newRow("host gone, window hidden: shown") << false << false << "" << shown;
        QTest::newRow("host gone, failing query: shown") << false << true << "is_visible" << shown;
        QTest::newRow("host gone, window on screen: left alone")
            << false << true << "" << QStringList{"find:main", "is_visible:main"};
        QTest::newRow("host back, window hidden: left hidden")
            << true << false << "" << QStringList{};
    }
    void tray_host_change() {
        QFETCH(bool, host_present);
        QFETCH(bool, visible);
        QFETCH(QString, failing);
        QFETCH(QStringList, expected);
        fake::App app;
        app.visible["main"] = visible;
        app.fake_tray().host = host_present;
        app.failing = failing_from(failing);
        app::on_tray_host_change(app, host_present);
        QCOMPARE(as_list(app.log), expected);
    }

    void start_at_login_data() {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("now_on");
        QTest::newRow("off: turned on")
            << false << ""
            << QStringList{"autostart_enabled", "set_autostart:on", "autostart_enabled",
                           "set_checked:start-at-login=on"}
            << true;
        QTest::newRow("on: turned off")
            << true << ""
            << QStringList{"autostart_enabled", "set_autostart:off", "autostart_enabled",
                           "set_checked:start-at-login=off"}
            << false;
        // The mark shows what the files say, not what was asked for.
        QTest::newRow("a failed write leaves the mark as it was")
            << true << "set_autostart"
            << QStringList{"autostart_enabled", "set_autostart:off", "autostart_enabled",
                           "set_checked:start-at-login=on"}
            << true;
        QTest::newRow("unreadable: nothing written, unmarked")
            << true << "autostart_enabled"
            << QStringList{"autostart_enabled", "autostart_enabled",
                           "set_checked:start-at-login=off"}
            << true;
    }
    void start_at_login() {
        QFETCH(bool, on);
        QFETCH(QString, failing);
        QFETCH(QStringList, expected);
        QFETCH(bool, now_on);
        fake::App app;
        app.fake_autostart().on = on;
        QVERIFY(app::setup(app).has_value());
        app.log.clear();
        app.failing = failing_from(failing);
        app::on_tray_menu(app, "start-at-login");
        QCOMPARE(as_list(app.log), expected);
        QCOMPARE(app.fake_autostart().on, now_on);
    }

    void the_menu_opening_marks_what_the_files_say() {
        fake::App app;
        QVERIFY(app::setup(app).has_value());
        QCOMPARE(app.fake_tray().items.at("start-at-login")->checked, std::optional<bool>(false));
        app.fake_autostart().on = true;  // changed by the user meanwhile
        app.fake_tray().icon->on_menu_opening(app);
        QCOMPARE(app.fake_tray().items.at("start-at-login")->checked, std::optional<bool>(true));
    }

    void starts_in_tray_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("in_tray");
        QTest::newRow("no argument") << QStringList{"solvarinde-meet"} << false;
        QTest::newRow("--hidden") << QStringList{"solvarinde-meet", "--hidden"} << true;
        QTest::newRow("a link that reads --hidden")
            << QStringList{"solvarinde-meet", "--open-url", "--hidden"} << false;
        QTest::newRow("case matters") << QStringList{"solvarinde-meet", "--Hidden"} << false;
        QTest::newRow("with a value") << QStringList{"solvarinde-meet", "--hidden=1"} << false;
        QTest::newRow("no program path") << QStringList{} << false;
    }
    void starts_in_tray() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, in_tray);
        std::vector<std::string> texts;
        for (const QString& argument : arguments) {
            texts.push_back(argument.toStdString());
        }
        QCOMPARE(app::starts_in_tray(texts), in_tray);
    }

    void a_start_in_the_tray_hides_only_the_main_window() {
        shell::Config config;
        config.windows.resize(2);
        config.windows[0].label = "inspector";
        config.windows[1].label = "main";
        app::start_main_window_hidden(config);
        QVERIFY(config.windows[0].visible);
        QVERIFY(!config.windows[1].visible);
    }

    void setup_keeps_a_hidden_window_in_reach_data() {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("host");
        QTest::addColumn<bool>("shown");
        QTest::newRow("hidden, tray host: stays hidden") << false << true << false;
        QTest::newRow("hidden, no tray host: shown") << false << false << true;
        QTest::newRow("on screen, no tray host: left alone") << true << false << false;
    }
    void setup_keeps_a_hidden_window_in_reach() {
        QFETCH(bool, visible);
        QFETCH(bool, host);
        QFETCH(bool, shown);
        fake::App app;
        app.visible["main"] = visible;
        app.fake_tray().host = host;
        QVERIFY(app::setup(app).has_value());
        const auto log = as_list(app.log);
        QCOMPARE(log.contains("show:main"), shown);
        QCOMPARE(log.contains("set_focus:main"), shown);
        QVERIFY(!log.contains("hide:main"));
        // The window's decision comes after the tray icon exists.
        QVERIFY(log.indexOf("find:main") > log.indexOf("create_tray_icon:main-tray"));
    }

    void menu_items_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("quit") << "quit" << QStringList{"request_exit:0"};
        QTest::newRow("toggle") << "toggle"
                                << QStringList{"find:main", "is_visible:main", "host_present",
                                               "hide:main"};
        QTest::newRow("unknown") << "settings" << QStringList{};
        QTest::newRow("case matters") << "Quit" << QStringList{};
        QTest::newRow("prefix is not enough") << "toggle2" << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void menu_items() {
        QFETCH(QString, item);
        QFETCH(QStringList, expected);
        fake::App app;
        app::on_tray_menu(app, item.toStdString());
        QCOMPARE(as_list(app.log), expected);
    }

    void quit_falls_back_to_ending_the_process() {
        fake::App app;
        app.failing = {"request_exit"};
        app::quit(app);
        QCOMPARE(as_list(app.log), (QStringList{"request_exit:0", "cleanup", "exit_process:0"}));
    }

    void only_a_left_release_toggles_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("toggles");
        using K = shell::TrayEvent::Kind;
        using B = shell::MouseButton;
        using S = shell::ButtonState;
        QTest::newRow("left up") << int(K::Click) << int(B::Left) << int(S::Up) << true;
        QTest::newRow("left down") << int(K::Click) << int(B::Left) << int(S::Down) << false;
        QTest::newRow("right up") << int(K::Click) << int(B::Right) << int(S::Up) << false;
        QTest::newRow("middle up") << int(K::Click) << int(B::Middle) << int(S::Up) << false;
        QTest::newRow("double click") << int(K::DoubleClick) << int(B::Left) << int(S::Up) << false;
        QTest::newRow("enter") << int(K::Enter) << int(B::Left) << int(S::Up) << false;
        QTest::newRow("move") << int(K::Move) << int(B::Left) << int(S::Up) << false;
        QTest::newRow("leave") << int(K::Leave) << int(B::Left) << int(S::Up) << false;
    }
    void only_a_left_release_toggles() {
        QFETCH(int, kind);
        QFETCH(int, button);
        QFETCH(int, state);
        QFETCH(bool, toggles);
        fake::App app;
        app::on_tray_event(app, shell::TrayEvent{static_cast<shell::TrayEvent::Kind>(kind),
                                                 static_cast<shell::MouseButton>(button),
                                                 static_cast<shell::ButtonState>(state)});
        QCOMPARE(app.visible["main"], !toggles);
        QCOMPARE(app.log.empty(), !toggles);
    }

    void closing_main_quits_and_nothing_else_does_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("quits");
        QTest::newRow("close main")
            << "main" << int(shell::WindowEventKind::CloseRequested) << true;
        QTest::newRow("close other")
            << "inspector" << int(shell::WindowEventKind::CloseRequested) << false;
        QTest::newRow("close Main")
            << "Main" << int(shell::WindowEventKind::CloseRequested) << false;
        QTest::newRow("close main2")
            << "main2" << int(shell::WindowEventKind::CloseRequested) << false;
        QTest::newRow("resize main") << "main" << int(shell::WindowEventKind::Resized) << false;
        QTest::newRow("destroyed main")
            << "main" << int(shell::WindowEventKind::Destroyed) << false;
    }
    void closing_main_quits_and_nothing_else_does() {
        QFETCH(QString, label);
        QFETCH(int, kind);
        QFETCH(bool, quits);
        fake::App app;
        fake::Window window(app, label.toStdString());
        app::on_window_event(app, window,
                             shell::WindowEvent{static_cast<shell::WindowEventKind>(kind)});
        QCOMPARE(as_list(app.log), quits ? QStringList{"request_exit:0"} : QStringList{});
    }

    void handover_data() {
        QTest::addColumn<bool>("window_exists");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{"find:main", "show:main", "unminimize:main", "set_focus:main"};
        QTest::newRow("show, restore, focus") << true << "" << all;
        QTest::newRow("each runs despite failures") << true << "show,unminimize,set_focus" << all;
        QTest::newRow("no window") << false << "" << QStringList{"find:main"};
    }
    void handover() {
        QFETCH(bool, window_exists);
        QFETCH(QString, failing);
        QFETCH(QStringList, expected);
        fake::App app;
        if (!window_exists) {
            app.windows.clear();
        }
        app.failing = failing_from(failing);
        // A deep link among the arguments is not redeemed through this path.
        app::on_handover(app, {"solvarinde-meet", "solvarinde://auth/done?token=x"}, "/tmp");
        QCOMPARE(as_list(app.log), expected);
        QVERIFY(app.navigations.empty());
    }

    void setup_builds_the_tray_then_attaches_the_router() {
        fake::App app;
        QVERIFY(app::setup(app).has_value());
        QCOMPARE(as_list(app.log),
                 (QStringList{"create_menu_item:toggle", "autostart_enabled",
                              "create_check_menu_item:start-at-login", "create_menu_item:quit",
                              "create_menu", "decode_png", "create_tray_icon:main-tray",
                              "find:main", "is_visible:main"}));
        const auto& icon = app.fake_tray().icon;
        QVERIFY(icon.has_value());
        QCOMPARE(icon->tooltip, std::string("Solvarinde Meet"));
        QVERIFY(icon->title.empty());
        QVERIFY(icon->icon_is_template);
        QVERIFY(!icon->menu_on_left_click);
        auto* menu = dynamic_cast<fake::Menu*>(icon->menu.get());
        QVERIFY(menu != nullptr);
        QCOMPARE(menu->item_ids, (std::vector<std::string>{"toggle", "start-at-login", "quit"}));
        QCOMPARE(app.fake_tray().items.at("start-at-login")->text, std::string("Start at login"));
        const auto png = app::tray_image_png();
        QCOMPARE(app.fake_tray().decoded_bytes, std::vector<unsigned char>(png.begin(), png.end()));
        QVERIFY(bool(app.fake_deep_link().handler));

        // The attached handlers are the tray handlers of the application.
        app.log.clear();
        icon->on_tray_event(app, click(shell::MouseButton::Left, shell::ButtonState::Up));
        app.fake_tray().host = false;
        icon->on_host_change(app, false);
        icon->on_menu_opening(app);
        icon->on_menu_event(app, "quit");
        QCOMPARE(
            as_list(app.log),
            (QStringList{"find:main", "is_visible:main", "host_present", "hide:main", "find:main",
                         "is_visible:main", "host_present", "show:main", "set_focus:main",
                         "autostart_enabled", "set_checked:start-at-login=off", "request_exit:0"}));
    }

    void setup_stops_at_the_first_failure_data() {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<int>("steps_run");
        QTest::newRow("toggle item") << "create_menu_item:toggle" << 1;
        QTest::newRow("start at login item") << "create_check_menu_item" << 3;
        QTest::newRow("quit item") << "create_menu_item:quit" << 4;
        QTest::newRow("menu") << "create_menu" << 5;
        QTest::newRow("image") << "decode_png" << 6;
        QTest::newRow("tray icon") << "create_tray_icon" << 7;
    }
    void setup_stops_at_the_first_failure() {
        QFETCH(QString, failing);
        QFETCH(int, steps_run);
        fake::App app;
        app.failing = {failing.toStdString()};
        const auto result = app::setup(app);
        QVERIFY(!result.has_value());
        QVERIFY(!result.error().empty());
        QCOMPARE(int(app.log.size()), steps_run);
        QVERIFY2(!app.fake_deep_link().handler, "the router must not be attached");
    }

    void tray_image_is_a_64_by_32_png() {
        const auto png = app::tray_image_png();
        QVERIFY(png.size() > 24);
        const QByteArray header(reinterpret_cast<const char*>(png.data()), 24);
        QCOMPARE(header.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
        const auto be32 = [&](int offset) {
            return (png[offset] << 24) | (png[offset + 1] << 16) | (png[offset + 2] << 8) |
                   png[offset + 3];
        };
        QCOMPARE(be32(16), 64);
        QCOMPARE(be32(20), 32);
        QCOMPARE(int(png[24]), 8);  // bit depth
        QCOMPARE(int(png[25]), 6);  // RGBA
    }
};

QTEST_GUILESS_MAIN(HandlersTest)
#include "test_handlers.moc"
