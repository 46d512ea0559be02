#include <QtTest>

#include <string>
#include <vector>

#include "shell/capture/consent_text.h"
#include "shell/capture/screen_capture_policy.h"

using shell::capture::Answer;
using shell::capture::Decision;
using shell::capture::Platform;

Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(Decision)
Q_DECLARE_METATYPE(Platform)

namespace {

const QString kService = "https://meet.example.com";
const QString kRoom = "https://meet.example.com/room/7";

struct Screens {
    std::vector<shell::capture::ScreenSummary> list;
    std::size_t shared = 0;
};

}  // namespace

Q_DECLARE_METATYPE(Screens)

class ScreenCapturePolicyTest : public QObject {
    Q_OBJECT
  private slots:
    void decided_by_document_frame_platform_and_answer_data() {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("asking");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<Platform>("platform");
        QTest::addColumn<bool>("told");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<Decision>("decision");
        const QString other = "https://attacker.test";
        const auto x11 = Platform::Capturable;
        const auto wayland = Platform::Wayland;

        QTest::newRow("service page asks")
            << kRoom << kService << false << x11 << false << Answer::NotAsked << Decision::Ask;
        QTest::newRow("service frame in a service page, origin with a slash")
            << kRoom << "https://meet.example.com/" << false << x11 << false << Answer::NotAsked
            << Decision::Ask;
        QTest::newRow("user shares")
            << kRoom << kService << false << x11 << false << Answer::Share << Decision::Grant;
        QTest::newRow("user cancels")
            << kRoom << kService << false << x11 << false << Answer::Cancel << Decision::Refuse;

        QTest::newRow("another site reached by a link")
            << "https://attacker.test/page" << other << false << x11 << false << Answer::NotAsked
            << Decision::Refuse;
        QTest::newRow("a frame of another site in a service page")
            << kRoom << other << false << x11 << false << Answer::NotAsked << Decision::Refuse;
        QTest::newRow("a service frame in another site's page")
            << "https://attacker.test/page" << kService << false << x11 << false << Answer::NotAsked
            << Decision::Refuse;
        QTest::newRow("service host as a prefix of another")
            << "https://meet.example.com.attacker.test/"
            << "https://meet.example.com.attacker.test" << false << x11 << false << Answer::NotAsked
            << Decision::Refuse;
        QTest::newRow("an opaque frame in a service page")
            << kRoom << "null" << false << x11 << false << Answer::NotAsked << Decision::Refuse;
        QTest::newRow("built-in start page") << "meetapp://localhost/index.html"
                                             << "meetapp://localhost" << false << x11 << false
                                             << Answer::NotAsked << Decision::Refuse;
        QTest::newRow("no document committed yet")
            << "" << kService << false << x11 << false << Answer::NotAsked << Decision::Refuse;
        QTest::newRow("a navigation is pending")
            << kRoom << kService << true << x11 << false << Answer::NotAsked << Decision::Refuse;

        QTest::newRow("shared, but a navigation started meanwhile")
            << kRoom << kService << true << x11 << false << Answer::Share << Decision::Refuse;
        QTest::newRow("shared, but another site's page committed meanwhile")
            << "https://attacker.test/page" << kService << false << x11 << false << Answer::Share
            << Decision::Refuse;

        QTest::newRow("Wayland, first time") << kRoom << kService << false << wayland << false
                                             << Answer::NotAsked << Decision::RefuseWithNotice;
        QTest::newRow("Wayland, told already") << kRoom << kService << false << wayland << true
                                               << Answer::NotAsked << Decision::Refuse;
        QTest::newRow("Wayland, another site is told nothing")
            << "https://attacker.test/page" << other << false << wayland << false
            << Answer::NotAsked << Decision::Refuse;
        QTest::newRow("Wayland, the answer changes nothing")
            << kRoom << kService << false << wayland << true << Answer::Share << Decision::Refuse;

        // An engine that captures through the desktop's portal: asked and answered as on X11.
        const auto portal = Platform::WaylandPortal;
        QTest::newRow("Wayland portal, service page asks")
            << kRoom << kService << false << portal << false << Answer::NotAsked << Decision::Ask;
        QTest::newRow("Wayland portal, user shares")
            << kRoom << kService << false << portal << false << Answer::Share << Decision::Grant;
        QTest::newRow("Wayland portal, another site")
            << "https://attacker.test/page" << other << false << portal << false << Answer::NotAsked
            << Decision::Refuse;
    }
    void decided_by_document_frame_platform_and_answer() {
        QFETCH(QString, document);
        QFETCH(QString, asking);
        QFETCH(bool, pending);
        QFETCH(Platform, platform);
        QFETCH(bool, told);
        QFETCH(Answer, answer);
        QFETCH(Decision, decision);
        const std::string top = document.toStdString();
        const std::string origin = asking.toStdString();
        QCOMPARE(shell::capture::decide_screen_capture(
                     {top, origin, pending, platform, told, answer}, kService.toStdString()),
                 decision);
    }

    void the_platform_from_the_plugin_name_data() {
        QTest::addColumn<QString>("plugin");
        QTest::addColumn<bool>("pipewire");
        QTest::addColumn<Platform>("platform");
        QTest::newRow("X11") << "xcb" << false << Platform::Capturable;
        QTest::newRow("Wayland") << "wayland" << false << Platform::Wayland;
        QTest::newRow("Wayland with EGL") << "wayland-egl" << false << Platform::Wayland;
        QTest::newRow("macOS") << "cocoa" << false << Platform::Capturable;
        QTest::newRow("Wayland, PipeWire engine") << "wayland" << true << Platform::WaylandPortal;
        QTest::newRow("X11, PipeWire engine") << "xcb" << true << Platform::Capturable;
    }
    void the_platform_from_the_plugin_name() {
        QFETCH(QString, plugin);
        QFETCH(bool, pipewire);
        QFETCH(Platform, platform);
        QCOMPARE(shell::capture::platform_from_plugin(plugin.toStdString(), pipewire), platform);
    }

    void the_question_names_the_host_and_the_screen_data() {
        QTest::addColumn<Screens>("screens");
        QTest::addColumn<bool>("picked_next");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QStringList>("not_said");
        const shell::capture::ScreenSummary left{"DP-1", 2560, 1440};
        const shell::capture::ScreenSummary right{"HDMI-2", 1920, 1080};

        QTest::newRow("one screen")
            << Screens{{right}, 0} << false << QStringList{"meet.example.com", "whole screen"}
            << QStringList{"HDMI-2", "1920", "window next"};
        QTest::newRow("two screens, the second one shared")
            << Screens{{left, right}, 1} << false
            << QStringList{"meet.example.com", "whole screen", "\u201cHDMI-2\u201d",
                           "1920 \u00d7 1080", "2 screens"}
            << QStringList{"DP-1", "2560"};
        QTest::newRow("sources picked next")
            << Screens{{left, right}, 0} << true
            << QStringList{"meet.example.com", "screen or a window", "window next"}
            << QStringList{"DP-1", "whole screen"};
    }
    void the_question_names_the_host_and_the_screen() {
        QFETCH(Screens, screens);
        QFETCH(bool, picked_next);
        QFETCH(QStringList, said);
        QFETCH(QStringList, not_said);
        const shell::capture::ConsentText text = shell::capture::consent_text(
            "meet.example.com", screens.list, screens.shared, picked_next);
        const QString all =
            QString::fromStdString(text.title + "\n" + text.question + "\n" + text.details);
        for (const QString& part : said) {
            QVERIFY2(all.contains(part), qPrintable(part + " missing from: " + all));
        }
        for (const QString& part : not_said) {
            QVERIFY2(!all.contains(part), qPrintable(part + " in: " + all));
        }
    }
};

QTEST_GUILESS_MAIN(ScreenCapturePolicyTest)
#include "test_screen_capture_policy.moc"
