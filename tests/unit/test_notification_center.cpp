#include <QtTest>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/notifications/notification_center.h"
#include "shell/notifications/notification_policy.h"

using namespace shell::notifications;

namespace {

constexpr const char* kService = "http://127.0.0.1:18791";

// What happened, in order, to pages, the window and the desktop.
using Events = std::vector<std::string>;

class FakePage : public PageNotification {
  public:
    FakePage(std::string name, Events& events) : name_(std::move(name)), events_(events) {}
    ~FakePage() override { events_.push_back("released:" + name_); }
    void shown() override { events_.push_back("shown:" + name_); }
    void click() override { events_.push_back("click:" + name_); }
    void close() override { events_.push_back("close:" + name_); }

  private:
    std::string name_;
    Events& events_;
};

// A notification service as the desktop runs one: ids count up from 1, a notification that
// replaces a live one keeps its id, and closing a live notification is answered with a
// NotificationClosed signal that arrives later, like any signal on the bus. Answers are given
// at once, or held until the test releases them.
class FakeService : public NotificationPresenter {
  public:
    explicit FakeService(Events& events) : events_(events) {}

    void show(const DesktopNotification& notification, Answer answer) override {
        shown.push_back(notification);
        events_.push_back("notify:" + notification.summary);
        held_.push_back(std::move(answer));
        if (!hold) {
            release();
        }
    }
    void close(std::uint32_t id) override {
        events_.push_back("close-call:" + std::to_string(id));
        if (live_.erase(id) > 0) {
            closed_signals.push_back(id);
        }
    }

    // Answers the oldest held Notify call.
    void release() {
        QVERIFY(!held_.empty());
        Answer answer = std::move(held_.front());
        held_.erase(held_.begin());
        const DesktopNotification& sent = shown[shown.size() - held_.size() - 1];
        if (fail) {
            answer(shell::failure("org.freedesktop.DBus.Error.ServiceUnknown: no service"));
            return;
        }
        std::uint32_t id = sent.replaces_id;
        if (id == 0 || !live_.contains(id)) {
            id = ++last_id_;
        }
        live_.insert(id);
        answer(id);
    }
    std::size_t held() const { return held_.size(); }
    // The signals the service sent since the last call, handed to the center.
    void deliver_closed_signals(NotificationCenter& center) {
        std::vector<std::uint32_t> pending;
        pending.swap(closed_signals);
        for (std::uint32_t id : pending) {
            center.closed_on_desktop(id);
        }
    }
    // The user dismisses a notification on the desktop.
    void dismiss(NotificationCenter& center, std::uint32_t id) {
        live_.erase(id);
        center.closed_on_desktop(id);
    }
    std::uint32_t last_id() const { return last_id_; }
    // The service ends and another program takes its name: it knows none of the earlier
    // notifications and counts from 1 again.
    void restart() {
        live_.clear();
        last_id_ = 0;
    }
    // Another program's notification.
    std::uint32_t notify_for_another_program() {
        const std::uint32_t id = ++last_id_;
        live_.insert(id);
        return id;
    }
    bool is_live(std::uint32_t id) const { return live_.contains(id); }

    bool hold = false;
    bool fail = false;
    std::vector<DesktopNotification> shown;
    std::vector<std::uint32_t> closed_signals;

  private:
    Events& events_;
    std::vector<Answer> held_;
    std::set<std::uint32_t> live_;
    std::uint32_t last_id_ = 0;
};

class FakeWindow : public NotifiedWindow {
  public:
    explicit FakeWindow(Events& events) : events_(events) {}
    bool is_active() const override { return active; }
    void bring_back() override {
        events_.push_back("bring-back");
        active = true;
    }
    void set_attention(bool on) override {
        events_.push_back(on ? "attention:on" : "attention:off");
        attention = on;
    }

    bool active = true;
    bool attention = false;

  private:
    Events& events_;
};

IconImage pixel(unsigned char red) {
    return IconImage{1, 1, {red, 0, 0, 255}};
}

struct Fixture {
    Events events;
    FakeService service{events};
    FakeWindow window{events};
    std::vector<std::string> log;
    bool gate_open = true;
    bool any_origin = false;
    NotificationCenter center{
        Sender{"Solvarinde Meet", "meet.solvarinde.desktop", "solvarinde-meet", pixel(1)},
        [this](std::string_view origin) { return gate_open && (any_origin || origin == kService); },
        service, window, [this](std::string_view line) { log.emplace_back(line); }};

    std::optional<std::uint64_t> add(const std::string& name, const std::string& tag = {},
                                     const std::string& origin = kService, IconImage icon = {}) {
        return center.add(PageNotificationContent{origin, name, "body of " + name, tag, icon},
                          std::make_unique<FakePage>(name, events));
    }
    bool happened(const std::string& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }
};

}  // namespace

class NotificationCenterTest : public QObject {
    Q_OBJECT
  private slots:
    void escapes_markup_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain") << "Hi there"
                               << "Hi there";
        QTest::newRow("element") << "Hi <b>there</b>"
                                 << "Hi &lt;b&gt;there&lt;/b&gt;";
        QTest::newRow("ampersand before an entity") << "&amp; & &lt;"
                                                    << "&amp;amp; &amp; &amp;lt;";
        QTest::newRow("link") << "<a href=\"x\">y</a>"
                              << "&lt;a href=\"x\"&gt;y&lt;/a&gt;";
        QTest::newRow("quotes stay") << "'\""
                                     << "'\"";
        QTest::newRow("not ASCII") << "Grüße → <i>"
                                   << "Grüße → &lt;i&gt;";
        QTest::newRow("empty") << ""
                               << "";
    }
    void escapes_markup() {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(QString::fromStdString(escape_markup(text.toStdString())), escaped);
    }

    // The body is escaped only for a service that lists "body-markup", exactly that; the
    // summary goes as it is to every service (below).
    void body_for_service_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("sent");
        const QStringList markup{"actions", "body", "body-markup", "icon-static"};
        const QStringList plain{"actions", "body", "icon-static"};
        const QString text = "Q&A <now> \"quoted\" 'single' &amp;";
        QTest::newRow("markup") << text << markup
                                << "Q&amp;A &lt;now&gt; \"quoted\" 'single' &amp;amp;";
        QTest::newRow("no markup") << text << plain << text;
        QTest::newRow("nothing known") << text << QStringList() << text;
        QTest::newRow("a capability only like it")
            << text << QStringList{"body-markup-x", "Body-Markup"} << text;
        QTest::newRow("element, markup") << "<b>bold</b>" << markup << "&lt;b&gt;bold&lt;/b&gt;";
    }
    void body_for_service() {
        QFETCH(QString, body);
        QFETCH(QStringList, capabilities);
        QFETCH(QString, sent);
        std::vector<std::string> listed;
        for (const QString& capability : capabilities) {
            listed.push_back(capability.toStdString());
        }
        QCOMPARE(QString::fromStdString(
                     shell::notifications::body_for_service(body.toStdString(), listed)),
                 sent);
    }

    void shows_the_page_texts_as_plain_text_as_the_program() {
        Fixture f;
        QVERIFY(f.center.add(
            PageNotificationContent{
                kService, "Q&A <now> \"1\"", "Hi <b>there</b> & 'you'", "chat", {}},
            std::make_unique<FakePage>("a", f.events)));
        QCOMPARE(f.service.shown.size(), std::size_t(1));
        const DesktopNotification& sent = f.service.shown.front();
        QCOMPARE(sent.summary, std::string("Q&A <now> \"1\""));
        QCOMPARE(sent.body, std::string("Hi <b>there</b> & 'you'"));
        QCOMPARE(sent.app_name, std::string("Solvarinde Meet"));
        QCOMPARE(sent.app_icon, std::string("solvarinde-meet"));
        QCOMPARE(sent.desktop_entry, std::string("meet.solvarinde.desktop"));
        QCOMPARE(sent.replaces_id, 0u);
        QVERIFY(sent.actions.size() == 2 && sent.actions[0] == "default");
        // No icon of its own: the program's.
        QCOMPARE(sent.image, pixel(1));
        // The page hears of it once the service has taken it.
        QCOMPARE(f.events, (Events{"notify:Q&A <now> \"1\"", "shown:a"}));

        f.add("b", "", kService, pixel(7));
        QCOMPARE(f.service.shown.back().image, pixel(7));
    }

    void replaces_by_tag_data() {
        QTest::addColumn<QString>("second_tag");
        QTest::addColumn<QString>("second_origin");
        QTest::addColumn<bool>("first_answered_before_second");
        QTest::addColumn<bool>("replaces");
        const QString other = "http://127.0.0.1:18792";
        QTest::newRow("same tag, first shown") << "chat" << kService << true << true;
        QTest::newRow("same tag, first still unanswered") << "chat" << kService << false << true;
        QTest::newRow("other tag") << "call" << kService << true << false;
        QTest::newRow("no tag") << "" << kService << true << false;
        QTest::newRow("same tag, other origin") << "chat" << other << true << false;
    }
    void replaces_by_tag() {
        QFETCH(QString, second_tag);
        QFETCH(QString, second_origin);
        QFETCH(bool, first_answered_before_second);
        QFETCH(bool, replaces);
        Fixture f;
        f.any_origin = true;
        f.service.hold = true;
        f.add("first", "chat");
        if (first_answered_before_second) {
            f.service.release();
        }
        f.add("second", second_tag.toStdString(), second_origin.toStdString());
        // One call at a time: the second waits for the first's answer.
        QCOMPARE(f.service.shown.size(), std::size_t(first_answered_before_second ? 2 : 1));
        while (f.service.held() > 0) {
            f.service.release();
        }
        QCOMPARE(f.service.shown.size(), std::size_t(2));
        QCOMPARE(f.service.shown[1].replaces_id, replaces ? 1u : 0u);
        // A replaced page notification goes without an event; clicking the desktop's
        // notification reaches the one that replaced it.
        QCOMPARE(f.happened("released:first"), replaces);
        QVERIFY(!f.happened("close:first"));
        f.center.action_invoked(f.service.last_id(), "default");
        QVERIFY(f.happened("click:second"));
        QVERIFY(!f.happened("click:first"));
    }

    void a_chain_of_replacements_keeps_one_desktop_notification() {
        Fixture f;
        f.service.hold = true;
        for (const char* name : {"a", "b", "c"}) {
            f.add(name, "chat");
        }
        // "b" was replaced before it was sent: only "a" and "c" reach the service.
        while (f.service.held() > 0) {
            f.service.release();
        }
        QCOMPARE(f.service.shown.size(), std::size_t(2));
        QCOMPARE(f.service.shown[1].summary, std::string("c"));
        QCOMPARE(f.service.shown[1].replaces_id, 1u);
        QCOMPARE(f.service.last_id(), 1u);
        QVERIFY(f.happened("released:b"));
        QVERIFY(!f.happened("shown:b"));
    }

    void refuses_what_the_gate_refuses_data() {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("gate_open");
        QTest::newRow("other origin") << "http://127.0.0.1:18792" << true;
        QTest::newRow("opaque origin") << "null" << true;
        QTest::newRow("service, gate closed") << kService << false;
    }
    void refuses_what_the_gate_refuses() {
        QFETCH(QString, origin);
        QFETCH(bool, gate_open);
        Fixture f;
        f.gate_open = gate_open;
        f.window.active = false;
        QVERIFY(!f.add("refused", "chat", origin.toStdString()));
        QVERIFY(f.service.shown.empty());
        // Dropped without an event and without attention.
        QCOMPARE(f.events, (Events{"released:refused"}));
        QVERIFY(!f.center.attention());
    }

    void policy_needs_the_service_at_the_top_and_asking_data() {
        QTest::addColumn<QString>("top_level");
        QTest::addColumn<QString>("asking");
        QTest::addColumn<bool>("allowed");
        const QString service_page = QString(kService) + "/room/1";
        QTest::newRow("service page") << service_page << kService << true;
        QTest::newRow("other site's frame in a service page")
            << service_page << "http://127.0.0.1:18792" << false;
        QTest::newRow("service frame in another site's page")
            << "http://127.0.0.1:18792/" << kService << false;
        QTest::newRow("other site") << "http://127.0.0.1:18792/"
                                    << "http://127.0.0.1:18792" << false;
        QTest::newRow("built-in start page")
            << "meetapp://localhost/index.html" << kService << false;
        QTest::newRow("no document yet") << "" << kService << false;
        QTest::newRow("opaque asking origin") << service_page << "null" << false;
    }
    void policy_needs_the_service_at_the_top_and_asking() {
        QFETCH(QString, top_level);
        QFETCH(QString, asking);
        QFETCH(bool, allowed);
        QCOMPARE(may_notify(top_level.toStdString(), asking.toStdString(), kService), allowed);
    }

    void a_click_brings_the_window_back_then_reaches_the_page() {
        Fixture f;
        f.window.active = false;
        f.add("a");
        f.add("b");
        f.events.clear();
        f.center.action_invoked(1, "reply");
        f.center.action_invoked(99, "default");
        QVERIFY(f.events.empty());
        f.center.action_invoked(2, "default");
        QCOMPARE(f.events, (Events{"bring-back", "click:b"}));
    }

    void closes_follow_each_other_both_ways() {
        Fixture f;
        f.add("a");
        const auto b = f.add("b");
        f.events.clear();
        // Dismissed on the desktop: the page's notification closes.
        f.service.dismiss(f.center, 1);
        QCOMPARE(f.events, (Events{"close:a", "released:a"}));
        f.events.clear();
        // Closed by the page: closed on the desktop, whose answering signal changes nothing.
        f.center.closed_by_page(*b);
        QCOMPARE(f.events, (Events{"released:b", "close-call:2"}));
        f.events.clear();
        f.service.deliver_closed_signals(f.center);
        f.center.action_invoked(2, "default");
        QVERIFY(f.events.empty());
    }

    void closed_by_the_page_before_the_service_answered() {
        Fixture f;
        f.service.hold = true;
        const auto key = f.add("a", "chat");
        f.center.closed_by_page(*key);
        f.service.release();
        // Closed on the desktop as soon as its id is known; the page hears nothing more.
        QCOMPARE(f.events, (Events{"notify:a", "released:a", "close-call:1"}));
        // Its tag is free again: the next one is a new notification.
        f.service.hold = false;
        f.service.deliver_closed_signals(f.center);
        f.add("b", "chat");
        QCOMPARE(f.service.shown.back().replaces_id, 0u);
    }

    void attention_while_inactive_until_activation_data() {
        QTest::addColumn<bool>("active");
        QTest::newRow("window active") << true;
        QTest::newRow("window inactive or hidden") << false;
    }
    void attention_while_inactive_until_activation() {
        QFETCH(bool, active);
        Fixture f;
        f.window.active = active;
        f.add("a");
        QCOMPARE(f.center.attention(), !active);
        QCOMPARE(f.window.attention, !active);
        QCOMPARE(f.happened("attention:on"), !active);
        f.center.window_activated();
        QVERIFY(!f.center.attention());
        QVERIFY(!f.window.attention);
        QCOMPARE(f.happened("attention:off"), !active);
        // Each later notification while inactive asks for attention again.
        f.window.active = false;
        f.add("b");
        QVERIFY(f.center.attention());
        QVERIFY(f.window.attention);
    }

    // The service restarts while "a" (tag "chat") and "b" are shown as 1 and 2 and "c" waits for
    // its answer. The new service counts from 1 again: another program's notification takes 1,
    // "c" gets 2. What comes next must neither touch that other notification nor reach the
    // page's earlier ones.
    void a_restarted_service_is_followed_data() {
        QTest::addColumn<QString>("then");
        QTest::addColumn<Events>("expected");
        QTest::addColumn<bool>("other_stays");
        QTest::newRow("the same tag") << "same tag" << Events{"notify:d", "shown:d"} << true;
        QTest::newRow("a click on the other notification") << "click" << Events{} << true;
        QTest::newRow("the other notification closes") << "desktop close" << Events{} << false;
        QTest::newRow("the page closes its earlier one") << "page close" << Events{} << true;
    }
    void a_restarted_service_is_followed() {
        QFETCH(QString, then);
        QFETCH(Events, expected);
        QFETCH(bool, other_stays);
        Fixture f;
        const auto a = f.add("a", "chat");
        f.add("b");
        f.service.hold = true;
        f.add("c", "call");
        f.events.clear();

        f.service.restart();
        f.center.service_changed();
        const std::uint32_t other = f.service.notify_for_another_program();
        QCOMPARE(other, 1u);
        f.service.release();
        f.service.hold = false;
        const Events at_restart = f.events;
        f.events.clear();

        if (then == "same tag") {
            f.add("d", "chat");
        } else if (then == "click") {
            f.center.action_invoked(other, "default");
        } else if (then == "desktop close") {
            f.service.dismiss(f.center, other);
        } else {
            f.center.closed_by_page(*a);
        }
        QCOMPARE(f.events, expected);
        QCOMPARE(f.service.is_live(other), other_stays);
        QCOMPARE(f.service.shown.back().replaces_id, 0u);
        // The notifications shown by the earlier service closed in the page; the one it had not
        // answered went on to the new one.
        QCOMPARE(at_restart, (Events{"close:a", "close:b", "released:a", "released:b", "shown:c"}));
        f.center.action_invoked(2, "default");
        QCOMPARE(f.events.back(), std::string("click:c"));
    }

    void a_missing_service_is_reported_once_and_shows_nothing() {
        Fixture f;
        f.service.fail = true;
        f.add("a", "chat");
        f.add("b", "chat");
        f.add("c");
        QCOMPARE(f.log.size(), std::size_t(1));
        QVERIFY(QString::fromStdString(f.log.front()).contains("ServiceUnknown"));
        QVERIFY(!f.happened("shown:a") && !f.happened("shown:b") && !f.happened("shown:c"));
        // The service appears: what comes next is shown, replacing nothing that failed.
        f.service.fail = false;
        f.add("d", "chat");
        QVERIFY(f.happened("shown:d"));
        QCOMPARE(f.service.shown.back().replaces_id, 0u);
        QCOMPARE(f.log.size(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(NotificationCenterTest)
#include "test_notification_center.moc"
