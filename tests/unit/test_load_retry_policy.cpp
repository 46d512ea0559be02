#include <QtTest>

#include <chrono>
#include <vector>

#include "shell/recovery/load_retry_policy.h"

using shell::recovery::ErrorDomain;
using shell::recovery::LoadFailure;
using shell::recovery::LoadRetryPolicy;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(ErrorDomain)
Q_DECLARE_METATYPE(LoadFailure)

namespace {

const std::string kRoom = "https://meet.example.com/room/7";
const LoadRetryPolicy::Clock::time_point kStart{};

// Seconds from `now` to the step's retry, or -1 when the step retries nothing.
qint64 seconds_until(const LoadRetryPolicy::Step& step, LoadRetryPolicy::Clock::time_point now) {
    if (!step.retry()) {
        return -1;
    }
    return std::chrono::duration_cast<std::chrono::seconds>(*step.at - now).count();
}

}  // namespace

class LoadRetryPolicyTest : public QObject {
    Q_OBJECT
  private slots:
    void classifies_failures_data() {
        QTest::addColumn<ErrorDomain>("domain");
        QTest::addColumn<int>("code");
        QTest::addColumn<LoadFailure>("failure");

        QTest::newRow("connection refused")
            << ErrorDomain::Connection << -102 << LoadFailure::Network;
        QTest::newRow("connection reset")
            << ErrorDomain::Connection << -101 << LoadFailure::Network;
        QTest::newRow("name not resolved")
            << ErrorDomain::Connection << -105 << LoadFailure::Network;
        QTest::newRow("internet disconnected")
            << ErrorDomain::Connection << -106 << LoadFailure::Network;
        QTest::newRow("connection timed out")
            << ErrorDomain::Connection << -118 << LoadFailure::Network;
        QTest::newRow("timed out") << ErrorDomain::Internal << -7 << LoadFailure::Network;
        QTest::newRow("network changed") << ErrorDomain::Internal << -21 << LoadFailure::Network;
        QTest::newRow("proxy not up yet")
            << ErrorDomain::Connection << -130 << LoadFailure::Network;
        QTest::newRow("proxy refuses the tunnel")
            << ErrorDomain::Connection << -111 << LoadFailure::Network;
        QTest::newRow("SOCKS proxy not up yet")
            << ErrorDomain::Connection << -120 << LoadFailure::Network;
        QTest::newRow("closed without an answer")
            << ErrorDomain::Http << -324 << LoadFailure::Network;
        QTest::newRow("network asleep") << ErrorDomain::Http << -331 << LoadFailure::Network;
        QTest::newRow("resolver time-out") << ErrorDomain::Dns << -803 << LoadFailure::Network;

        QTest::newRow("certificate authority invalid")
            << ErrorDomain::Certificate << -202 << LoadFailure::Certificate;
        // A certificate error whose code falls in the connection range is still one.
        QTest::newRow("certificate domain wins")
            << ErrorDomain::Certificate << -102 << LoadFailure::Certificate;
        QTest::newRow("service unavailable")
            << ErrorDomain::HttpStatusCode << 503 << LoadFailure::HttpStatus;
        QTest::newRow("not found") << ErrorDomain::HttpStatusCode << 404 << LoadFailure::HttpStatus;

        QTest::newRow("aborted") << ErrorDomain::Internal << -3 << LoadFailure::Other;
        QTest::newRow("blocked by client") << ErrorDomain::Internal << -20 << LoadFailure::Other;
        QTest::newRow("unknown scheme") << ErrorDomain::Connection << -302 << LoadFailure::Other;
        QTest::newRow("too many redirects") << ErrorDomain::Http << -310 << LoadFailure::Other;
        QTest::newRow("sign-in loop") << ErrorDomain::Http << -375 << LoadFailure::Other;
        QTest::newRow("no error") << ErrorDomain::None << 0 << LoadFailure::Other;
    }
    void classifies_failures() {
        QFETCH(ErrorDomain, domain);
        QFETCH(int, code);
        QFETCH(LoadFailure, failure);
        QCOMPARE(shell::recovery::classify_load_failure(domain, code), failure);
    }

    void only_network_failures_retry_data() {
        QTest::addColumn<LoadFailure>("failure");
        QTest::addColumn<bool>("retries");
        QTest::newRow("network") << LoadFailure::Network << true;
        QTest::newRow("certificate") << LoadFailure::Certificate << false;
        QTest::newRow("http status") << LoadFailure::HttpStatus << false;
        QTest::newRow("other") << LoadFailure::Other << false;
    }
    void only_network_failures_retry() {
        QFETCH(LoadFailure, failure);
        QFETCH(bool, retries);
        LoadRetryPolicy policy;
        const auto step = policy.load_failed(kRoom, failure, kStart);
        QCOMPARE(step.retry(), retries);
        QCOMPARE(policy.recovering().has_value(), retries);
        // Nothing to retry at once either when the network comes back.
        QCOMPARE(policy.network_reachable(kStart + 1s).retry(), retries);
    }

    void delays_double_up_to_a_minute() {
        LoadRetryPolicy policy;
        auto now = kStart;
        std::vector<qint64> delays;
        for (int attempt = 0; attempt < 9; ++attempt) {
            const auto step = policy.load_failed(kRoom, LoadFailure::Network, now);
            QCOMPARE(step.address, kRoom);
            delays.push_back(seconds_until(step, now));
            now = *step.at;
            QCOMPARE(policy.load_started(kRoom).retry(), false);
        }
        QCOMPARE(delays, (std::vector<qint64>{2, 4, 8, 16, 32, 60, 60, 60, 60}));
    }

    void network_back_retries_at_once_while_waiting() {
        LoadRetryPolicy policy;
        policy.load_failed(kRoom, LoadFailure::Network, kStart);
        policy.load_started(kRoom);
        policy.load_failed(kRoom, LoadFailure::Network, kStart + 2s);  // now waits 4 s

        const auto back = policy.network_reachable(kStart + 3s);
        QCOMPARE(seconds_until(back, kStart + 3s), 0);
        QCOMPARE(back.address, kRoom);

        // While that attempt loads, a second report starts nothing more.
        policy.load_started(kRoom);
        QVERIFY(!policy.network_reachable(kStart + 3s).retry());
        // It failed too: the delays go on growing from where they were.
        QCOMPARE(seconds_until(policy.load_failed(kRoom, LoadFailure::Network, kStart + 4s),
                               kStart + 4s),
                 8);
    }

    void network_back_with_nothing_failed_does_nothing() {
        LoadRetryPolicy policy;
        QVERIFY(!policy.network_reachable(kStart).retry());
    }

    void stops_data() {
        QTest::addColumn<QString>("event");
        QTest::newRow("the retry succeeded") << "succeeded";
        QTest::newRow("navigated elsewhere") << "elsewhere";
        QTest::newRow("load stopped") << "stopped";
        QTest::newRow("failed with an error status") << "http";
    }
    void stops() {
        QFETCH(QString, event);
        LoadRetryPolicy policy;
        policy.load_failed(kRoom, LoadFailure::Network, kStart);
        policy.load_started(kRoom);
        policy.load_failed(kRoom, LoadFailure::Network, kStart + 2s);

        LoadRetryPolicy::Step step;
        if (event == "succeeded") {
            policy.load_started(kRoom);
            step = policy.load_succeeded();
        } else if (event == "elsewhere") {
            step = policy.load_started("https://meet.example.com/other");
        } else if (event == "stopped") {
            policy.load_started(kRoom);
            step = policy.load_stopped();
        } else {
            policy.load_started(kRoom);
            step = policy.load_failed(kRoom, LoadFailure::HttpStatus, kStart + 6s);
        }
        QVERIFY(!step.retry());
        QVERIFY(!policy.recovering());
        QVERIFY(!policy.network_reachable(kStart + 7s).retry());

        // A later network failure starts again from the shortest delay.
        const auto again = policy.load_failed(kRoom, LoadFailure::Network, kStart + 8s);
        QCOMPARE(seconds_until(again, kStart + 8s), 2);
    }

    void a_failure_at_another_address_starts_over() {
        LoadRetryPolicy policy;
        policy.load_failed(kRoom, LoadFailure::Network, kStart);
        policy.load_started(kRoom);
        policy.load_failed(kRoom, LoadFailure::Network, kStart + 2s);
        const std::string other = "https://meet.example.com/lobby";
        policy.load_started(other);
        const auto step = policy.load_failed(other, LoadFailure::Network, kStart + 3s);
        QCOMPARE(step.address, other);
        QCOMPARE(seconds_until(step, kStart + 3s), 2);
    }
};

QTEST_GUILESS_MAIN(LoadRetryPolicyTest)
#include "test_load_retry_policy.moc"
