#include <QtTest>

#include "fake_app.h"
#include "lib/handlers.h"
#include "lib/main_window.h"
#include "lib/setup_hook.h"
#include "lib/tray_image.h"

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
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("visible: hide")
            << true << true << "" << QStringList{"find:main", "is_visible:main", "hide:main"};
        QTest::newRow("hidden: show then focus")
            << true << false << ""
            << QStringList{"find:main", "is_visible:main", "show:main", "set_focus:main"};
        QTest::newRow("no window: nothing") << false << true << "" << QStringList{"find:main"};
        QTest::newRow("failing query counts as hidden")
            << true << true << "is_visible"
            << QStringList{"find:main", "is_visible:main", "show:main", "set_focus:main"};
        QTest::newRow("focus runs although show failed")
            << true << false << "show,set_focus"
            << QStringList{"find:main", "is_visible:main", "show:main", "set_focus:main"};
        QTest::newRow("failing hide is dropped")
            << true << true << "hide" << QStringList{"find:main", "is_visible:main", "hide:main"};
    }
    void toggle() {
        QFETCH(bool, window_exists);
        QFETCH(bool, visible);
        QFETCH(QString, failing);
        QFETCH(QStringList, expected);
        fake::App app;
        if (!window_exists) {
            app.windows.clear();
        }
        app.visible["main"] = visible;
        app.failing = failing_from(failing);
        app::toggle_main_window(app);
        QCOMPARE(as_list(app.log), expected);
    }

    void menu_items_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("quit") << "quit" << QStringList{"request_exit:0"};
        QTest::newRow("toggle") << "toggle"
                                << QStringList{"find:main", "is_visible:main", "hide:main"};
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
                 (QStringList{"create_menu_item:toggle", "create_menu_item:quit", "create_menu",
                              "decode_png", "create_tray_icon:main-tray"}));
        const auto& icon = app.fake_tray().icon;
        QVERIFY(icon.has_value());
        QCOMPARE(icon->tooltip, std::string("Solvarinde Meet"));
        QVERIFY(icon->title.empty());
        QVERIFY(icon->icon_is_template);
        QVERIFY(!icon->menu_on_left_click);
        auto* menu = dynamic_cast<fake::Menu*>(icon->menu.get());
        QVERIFY(menu != nullptr);
        QCOMPARE(menu->item_ids, (std::vector<std::string>{"toggle", "quit"}));
        const auto png = app::tray_image_png();
        QCOMPARE(app.fake_tray().decoded_bytes, std::vector<unsigned char>(png.begin(), png.end()));
        QVERIFY(bool(app.fake_deep_link().handler));

        // The attached handlers are the tray handlers of the application.
        app.log.clear();
        icon->on_tray_event(app, click(shell::MouseButton::Left, shell::ButtonState::Up));
        icon->on_menu_event(app, "quit");
        QCOMPARE(as_list(app.log),
                 (QStringList{"find:main", "is_visible:main", "hide:main", "request_exit:0"}));
    }

    void setup_stops_at_the_first_failure_data() {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<int>("steps_run");
        QTest::newRow("toggle item") << "create_menu_item:toggle" << 1;
        QTest::newRow("quit item") << "create_menu_item:quit" << 2;
        QTest::newRow("menu") << "create_menu" << 3;
        QTest::newRow("image") << "decode_png" << 4;
        QTest::newRow("tray icon") << "create_tray_icon" << 5;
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
