#include <QtTest>

#include <vector>

#include "shell/screencast/portal_session.h"

using shell::screencast::PortalEnd;
using shell::screencast::PortalEvent;
using shell::screencast::PortalStep;

Q_DECLARE_METATYPE(PortalEnd)
Q_DECLARE_METATYPE(PortalEvent)
Q_DECLARE_METATYPE(PortalStep)
using Events = std::vector<PortalEvent>;
Q_DECLARE_METATYPE(Events)

class PortalSessionTest : public QObject {
    Q_OBJECT
  private slots:
    // A whole run of events from Idle: where it stands, how it ended, and whether the session
    // the desktop holds was closed exactly once.
    void runs_of_events_data() {
        QTest::addColumn<Events>("events");
        QTest::addColumn<PortalStep>("step");
        QTest::addColumn<PortalEnd>("end");
        QTest::addColumn<int>("closes");
        using E = PortalEvent;
        // Probe, the user's answer, CreateSession, SelectSources, Start, OpenPipeWireRemote.
        const Events handshake{E::Begin,     E::Succeeded, E::Succeeded, E::Succeeded,
                               E::Succeeded, E::Succeeded, E::Succeeded};
        QTest::newRow("the whole handshake streams")
            << handshake << PortalStep::Streaming << PortalEnd::None << 0;
        QTest::newRow("no portal: the probe fails, no session to close")
            << Events{E::Begin, E::Failed} << PortalStep::Ended << PortalEnd::Failed << 0;
        QTest::newRow("the user cancels the program's question: no session yet")
            << Events{E::Begin, E::Succeeded, E::Cancelled} << PortalStep::Ended
            << PortalEnd::Cancelled << 0;
        QTest::newRow("CreateSession refused: none made")
            << Events{E::Begin, E::Succeeded, E::Succeeded, E::Failed} << PortalStep::Ended
            << PortalEnd::Failed << 0;
        QTest::newRow("picker cancelled: the session made is closed")
            << Events{E::Begin,     E::Succeeded, E::Succeeded,
                      E::Succeeded, E::Succeeded, E::Cancelled}
            << PortalStep::Ended << PortalEnd::Cancelled << 1;
        Events stopped = handshake;
        stopped.push_back(E::StopAsked);
        stopped.push_back(E::StopAsked);
        QTest::newRow("stopped twice while streaming: closed once")
            << stopped << PortalStep::Ended << PortalEnd::Stopped << 1;
        Events closed = handshake;
        closed.push_back(E::SessionClosed);
        closed.push_back(E::StopAsked);
        QTest::newRow("the desktop closes it: not closed again")
            << closed << PortalStep::Ended << PortalEnd::ClosedByDesktop << 0;
        QTest::newRow("stopped before the first answer: nothing to close")
            << Events{E::Begin, E::StopAsked, E::Succeeded} << PortalStep::Ended
            << PortalEnd::Stopped << 0;
        QTest::newRow("a late answer after a stop changes nothing")
            << Events{E::Begin,     E::Succeeded, E::Succeeded, E::Succeeded,
                      E::StopAsked, E::Succeeded, E::Succeeded}
            << PortalStep::Ended << PortalEnd::Stopped << 1;
    }
    void runs_of_events() {
        QFETCH(Events, events);
        QFETCH(PortalStep, step);
        QFETCH(PortalEnd, end);
        QFETCH(int, closes);
        PortalStep at = PortalStep::Idle;
        PortalEnd ended = PortalEnd::None;
        int closed = 0;
        int ends = 0;
        for (PortalEvent event : events) {
            const auto next = shell::screencast::portal_transition(at, event);
            at = next.step;
            closed += next.close_session ? 1 : 0;
            if (next.end != PortalEnd::None) {
                ended = next.end;
                ++ends;
            }
        }
        QCOMPARE(at, step);
        QCOMPARE(ended, end);
        QCOMPARE(ends, end == PortalEnd::None ? 0 : 1);
        QCOMPARE(closed, closes);
    }

    void responses_data() {
        QTest::addColumn<uint>("response");
        QTest::addColumn<PortalEvent>("event");
        QTest::newRow("0 success") << 0u << PortalEvent::Succeeded;
        QTest::newRow("1 cancelled by the user") << 1u << PortalEvent::Cancelled;
        QTest::newRow("2 ended otherwise") << 2u << PortalEvent::Failed;
        QTest::newRow("unknown") << 7u << PortalEvent::Failed;
    }
    void responses() {
        QFETCH(uint, response);
        QFETCH(PortalEvent, event);
        QCOMPARE(shell::screencast::event_of_response(response), event);
    }

    void request_paths_data() {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("path");
        QTest::newRow("unique name") << ":1.42"
                                     << "/org/freedesktop/portal/desktop/request/1_42/t7";
        QTest::newRow("several dots") << ":1.2.3"
                                      << "/org/freedesktop/portal/desktop/request/1_2_3/t7";
    }
    void request_paths() {
        QFETCH(QString, sender);
        QFETCH(QString, path);
        QCOMPARE(
            QString::fromStdString(shell::screencast::request_path(sender.toStdString(), "t7")),
            path);
    }

    void sources_and_cursor_data() {
        QTest::addColumn<uint>("available");
        QTest::addColumn<uint>("cursor_modes");
        QTest::addColumn<uint>("types");
        QTest::addColumn<uint>("cursor");
        QTest::newRow("monitor, window and virtual; all cursor modes") << 7u << 7u << 3u << 2u;
        QTest::newRow("monitor only; hidden and metadata cursor") << 1u << 5u << 1u << 1u;
        QTest::newRow("window only; embedded only") << 2u << 2u << 2u << 2u;
        QTest::newRow("nothing named") << 0u << 0u << 1u << 1u;
    }
    void sources_and_cursor() {
        QFETCH(uint, available);
        QFETCH(uint, cursor_modes);
        QFETCH(uint, types);
        QFETCH(uint, cursor);
        QCOMPARE(shell::screencast::source_types_to_ask(available), types);
        QCOMPARE(shell::screencast::cursor_mode_to_ask(cursor_modes), cursor);
    }
};

QTEST_GUILESS_MAIN(PortalSessionTest)
#include "test_portal_session.moc"
