#include <QtTest>

#include "shell/activation/attention.h"

using shell::activation::AttentionRequest;
using shell::activation::AttentionState;
using shell::activation::Session;

Q_DECLARE_METATYPE(Session)
Q_DECLARE_METATYPE(AttentionRequest)

class AttentionTest : public QObject {
    Q_OBJECT
  private slots:
    void how_attention_is_asked_for_data() {
        QTest::addColumn<Session>("session");
        QTest::addColumn<bool>("alert_reaches_wayland");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("active");
        QTest::addColumn<AttentionRequest>("request");

        QTest::newRow("X11: the urgency hint")
            << Session::X11 << false << true << false << AttentionRequest::Alert;
        QTest::newRow("Wayland, Qt 6.4: a token of its own")
            << Session::Wayland << false << true << false << AttentionRequest::SelfActivation;
        QTest::newRow("Wayland, Qt 6.5 on: the toolkit's alert")
            << Session::Wayland << true << true << false << AttentionRequest::Alert;
        QTest::newRow("other platforms: the toolkit's alert")
            << Session::Other << false << true << false << AttentionRequest::Alert;
        QTest::newRow("active window, X11")
            << Session::X11 << false << true << true << AttentionRequest::None;
        // A self-activation of the active window would be a no-op at best.
        QTest::newRow("active window, Wayland")
            << Session::Wayland << false << true << true << AttentionRequest::None;
        QTest::newRow("hidden window, X11")
            << Session::X11 << false << false << false << AttentionRequest::None;
        // A hidden window has no surface to activate, and must not be mapped by the request.
        QTest::newRow("hidden window, Wayland")
            << Session::Wayland << false << false << false << AttentionRequest::None;
    }
    void how_attention_is_asked_for() {
        QFETCH(Session, session);
        QFETCH(bool, alert_reaches_wayland);
        QFETCH(bool, shown);
        QFETCH(bool, active);
        QFETCH(AttentionRequest, request);
        const AttentionState state{session, alert_reaches_wayland, shown, active};
        QCOMPARE(shell::activation::decide_attention(state), request);
    }

    void session_from_plugin_data() {
        QTest::addColumn<QString>("plugin");
        QTest::addColumn<Session>("session");
        QTest::newRow("xcb") << "xcb" << Session::X11;
        QTest::newRow("wayland") << "wayland" << Session::Wayland;
        QTest::newRow("wayland-egl") << "wayland-egl" << Session::Wayland;
        QTest::newRow("cocoa") << "cocoa" << Session::Other;
        QTest::newRow("offscreen") << "offscreen" << Session::Other;
        QTest::newRow("not a prefix of xcb") << "xcbx" << Session::Other;
    }
    void session_from_plugin() {
        QFETCH(QString, plugin);
        QFETCH(Session, session);
        QCOMPARE(shell::activation::session_from_plugin(plugin.toStdString()), session);
    }
};

QTEST_GUILESS_MAIN(AttentionTest)
#include "test_attention.moc"
