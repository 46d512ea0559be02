#include <QtTest>

#include <chrono>
#include <string>
#include <vector>

#include "shell/page_recovery/reload_policy.h"

using shell::page_recovery::ReloadPolicy;
using shell::page_recovery::RendererEnd;
using shell::page_recovery::Step;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(RendererEnd)
Q_DECLARE_METATYPE(Step)

namespace {

const std::string kBase = "https://meet.example.com";
const ReloadPolicy::Clock::time_point kStart{};

// One event the policy is told of: a renderer's end at `second` (in a shown or a hidden
// window), or the window shown at `second`.
struct Event {
    enum Kind { Ended, EndedHidden, Shown } kind;
    int second;
    Step expected;
};

}  // namespace

Q_DECLARE_METATYPE(std::vector<Event>)

class PageRecoveryTest : public QObject {
    Q_OBJECT
  private slots:
    void decides_each_end_data() {
        QTest::addColumn<std::vector<Event>>("events");
        using enum Step;

        QTest::newRow("a crash reloads") << std::vector<Event>{{Event::Ended, 0, Reload}};
        QTest::newRow("three reloads, then the stopped page")
            << std::vector<Event>{{Event::Ended, 0, Reload},
                                  {Event::Ended, 10, Reload},
                                  {Event::Ended, 20, Reload},
                                  {Event::Ended, 30, ShowStopped},
                                  {Event::Ended, 59, ShowStopped}};
        // The oldest reload leaves the period 60 s after it: one more is allowed, not two.
        QTest::newRow("the period slides")
            << std::vector<Event>{{Event::Ended, 0, Reload},  {Event::Ended, 10, Reload},
                                  {Event::Ended, 20, Reload}, {Event::Ended, 59, ShowStopped},
                                  {Event::Ended, 60, Reload}, {Event::Ended, 61, ShowStopped},
                                  {Event::Ended, 140, Reload}};
        QTest::newRow("a hidden window waits to be shown")
            << std::vector<Event>{{Event::EndedHidden, 0, WaitForShow},
                                  {Event::EndedHidden, 5, WaitForShow},
                                  {Event::Shown, 30, Reload},
                                  {Event::Shown, 40, Nothing}};
        QTest::newRow("shown with nothing waiting")
            << std::vector<Event>{{Event::Shown, 0, Nothing}};
        QTest::newRow("reloads as it is shown count")
            << std::vector<Event>{{Event::Ended, 0, Reload},
                                  {Event::Ended, 1, Reload},
                                  {Event::EndedHidden, 2, WaitForShow},
                                  {Event::Shown, 3, Reload},
                                  {Event::EndedHidden, 4, WaitForShow},
                                  {Event::Shown, 5, ShowStopped}};
    }
    void decides_each_end() {
        QFETCH(std::vector<Event>, events);
        ReloadPolicy policy;
        for (const Event& event : events) {
            const auto at = kStart + std::chrono::seconds(event.second);
            const Step step =
                event.kind == Event::Shown
                    ? policy.window_shown(at)
                    : policy.renderer_ended(RendererEnd::Killed, event.kind == Event::Ended, at);
            QCOMPARE(step, event.expected);
        }
    }

    void only_a_page_that_died_is_recovered_data() {
        QTest::addColumn<RendererEnd>("end");
        QTest::addColumn<Step>("step");
        QTest::newRow("crashed") << RendererEnd::Crashed << Step::Reload;
        QTest::newRow("killed") << RendererEnd::Killed << Step::Reload;
        QTest::newRow("abnormal") << RendererEnd::Abnormal << Step::Reload;
        // What the engine reports of a kill once its zygote is gone.
        QTest::newRow("normal") << RendererEnd::Normal << Step::Reload;
        QTest::newRow("not started") << RendererEnd::LaunchFailed << Step::EngineLost;
    }
    void only_a_page_that_died_is_recovered() {
        QFETCH(RendererEnd, end);
        QFETCH(Step, step);
        ReloadPolicy policy;
        QCOMPARE(policy.renderer_ended(end, true, kStart), step);
        // A hidden window waits to be shown; a lost engine is lost for good, shown or not.
        QCOMPARE(policy.renderer_ended(end, false, kStart),
                 step == Step::Reload ? Step::WaitForShow : Step::Nothing);
    }

    void a_lost_engine_ends_the_recovery() {
        ReloadPolicy policy;
        QCOMPARE(policy.renderer_ended(RendererEnd::Crashed, false, kStart), Step::WaitForShow);
        QCOMPARE(policy.renderer_ended(RendererEnd::LaunchFailed, true, kStart + 1s),
                 Step::EngineLost);
        // Neither the wait for the window nor a later end brings a reload, nor our own page:
        // it would need a renderer too.
        QCOMPARE(policy.window_shown(kStart + 2s), Step::Nothing);
        QCOMPARE(policy.renderer_ended(RendererEnd::Killed, true, kStart + 90s), Step::Nothing);
    }

    void tells_a_failed_start_apart_data() {
        QTest::addColumn<RendererEnd>("reported");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<RendererEnd>("end");
        QTest::newRow("abnormal, not started")
            << RendererEnd::Abnormal << 1002 << RendererEnd::LaunchFailed;
        QTest::newRow("abnormal exit") << RendererEnd::Abnormal << 1 << RendererEnd::Abnormal;
        QTest::newRow("a crash with that code")
            << RendererEnd::Crashed << 1002 << RendererEnd::Crashed;
        QTest::newRow("normal") << RendererEnd::Normal << 0 << RendererEnd::Normal;
    }
    void tells_a_failed_start_apart() {
        QFETCH(RendererEnd, reported);
        QFETCH(int, exit_code);
        QFETCH(RendererEnd, end);
        QCOMPARE(shell::page_recovery::classify_end(reported, exit_code), end);
    }

    void a_load_started_elsewhere_ends_the_wait() {
        ReloadPolicy policy;
        QCOMPARE(policy.renderer_ended(RendererEnd::Crashed, false, kStart), Step::WaitForShow);
        // A link handed over while hidden loads a page: it has a renderer again.
        policy.load_started();
        QCOMPARE(policy.window_shown(kStart + 1s), Step::Nothing);
    }

    void chooses_the_address_data() {
        QTest::addColumn<QString>("committed");
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("address");
        const QString room = QStringLiteral("https://meet.example.com/room/7?x=1#a");
        const QString start = QStringLiteral("https://meet.example.com/");
        QTest::newRow("the service's page") << room << QString() << room;
        QTest::newRow("nothing committed yet") << QString() << QString() << start;
        QTest::newRow("another site") << "https://example.org/meet" << QString() << start;
        QTest::newRow("another port")
            << "https://meet.example.com:8443/room/7" << QString() << start;
        QTest::newRow("plain http of the host")
            << "http://meet.example.com/room/7" << QString() << start;
        QTest::newRow("the start page") << "meetapp://localhost/index.html" << QString() << start;
        // The program's own stopped page died: the room brought back before.
        QTest::newRow("the stopped page after the room")
            << "data:text/html;charset=UTF-8,x" << room << room;
        QTest::newRow("a newer room wins")
            << "https://meet.example.com/room/8" << room << "https://meet.example.com/room/8";
        QTest::newRow("neither of the service") << "data:text/html,x"
                                                << "https://example.org/" << start;
    }
    void chooses_the_address() {
        QFETCH(QString, committed);
        QFETCH(QString, previous);
        QFETCH(QString, address);
        QCOMPARE(QString::fromStdString(shell::page_recovery::reload_address(
                     committed.toStdString(), previous.toStdString(), kBase)),
                 address);
    }

    void start_address_has_the_root_path_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("address");
        QTest::newRow("bare origin") << "http://127.0.0.1:18821"
                                     << "http://127.0.0.1:18821/";
        QTest::newRow("with a slash") << "https://meet.example.com/"
                                      << "https://meet.example.com/";
    }
    void start_address_has_the_root_path() {
        QFETCH(QString, base);
        QFETCH(QString, address);
        QCOMPARE(QString::fromStdString(shell::page_recovery::start_address(base.toStdString())),
                 address);
    }

    void the_stopped_page_tells_why_and_offers_reload() {
        using shell::page_recovery::stopped_page;
        using shell::page_recovery::stopped_reason;
        const std::string reason = stopped_reason(RendererEnd::Killed, 9);
        QCOMPARE(QString::fromStdString(reason),
                 QStringLiteral(
                     "Its process was killed (exit code 9), as the system does when memory runs "
                     "low."));
        QCOMPARE(QString::fromStdString(stopped_reason(RendererEnd::Crashed, 11)),
                 QStringLiteral("Its process crashed (exit code 11)."));
        QCOMPARE(QString::fromStdString(stopped_reason(RendererEnd::Abnormal, 1)),
                 QStringLiteral("Its process ended unexpectedly (exit code 1)."));

        // An address that would end the attribute, and a name with markup, stay text.
        const QString page = QString::fromStdString(stopped_page(
            "Meet <b>", reason, "https://meet.example.com/r?a=1&b=\"x\"'><script>x</script>"));
        QVERIFY(page.contains(QStringLiteral("<h1>The meeting page stopped</h1>")));
        QVERIFY(page.contains(QString::fromStdString(reason)));
        QVERIFY(page.contains(QStringLiteral("<title>Meet &lt;b&gt;</title>")));
        QVERIFY(page.contains(QStringLiteral(
            "data-address=\"https://meet.example.com/r?a=1&amp;b=&quot;x&quot;&#39;&gt;&lt;script&gt;"
            "x&lt;/script&gt;\"")));
        QVERIFY(!page.contains(QStringLiteral("<script>")));
        QVERIFY(!page.contains(QStringLiteral("<b>")));
        // The button replaces this page: Reload adds no history entry of its own.
        QVERIFY(page.contains(QStringLiteral("autofocus data-address=")));
        QVERIFY(page.contains(
            QStringLiteral("onclick=\"location.replace(this.dataset.address)\">Reload</button>")));
    }

    void a_lost_engine_offers_a_restart_by_name() {
        const auto text = shell::page_recovery::engine_lost_text("Solvarinde Meet");
        QCOMPARE(QString::fromStdString(text.button), QStringLiteral("Restart Solvarinde Meet"));
        QVERIFY(QString::fromStdString(text.reason)
                    .contains(QStringLiteral("Restarting Solvarinde Meet")));
    }
};

QTEST_APPLESS_MAIN(PageRecoveryTest)
#include "test_page_recovery.moc"
