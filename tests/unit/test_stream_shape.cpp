#include <QtTest>

#include <chrono>
#include <optional>

#include "shell/screencast/stream_shape.h"

using shell::screencast::Clock;
using shell::screencast::StreamAsk;

Q_DECLARE_METATYPE(StreamAsk)

class StreamShapeTest : public QObject {
    Q_OBJECT
  private slots:
    void shapes_data() {
        QTest::addColumn<int>("source_width");
        QTest::addColumn<int>("source_height");
        QTest::addColumn<StreamAsk>("ask");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("rate");
        QTest::newRow("1080p, nothing asked")
            << 1920 << 1080 << StreamAsk{} << 1920 << 1080 << 30.0;
        QTest::newRow("4K, nothing asked: at most 1080p")
            << 3840 << 2160 << StreamAsk{} << 1920 << 1080 << 30.0;
        QTest::newRow("ultra-wide, nothing asked: the width bounds it")
            << 5120 << 1440 << StreamAsk{} << 1920 << 540 << 30.0;
        QTest::newRow("small source is never scaled up")
            << 800 << 600 << StreamAsk{1920, 1080, 0} << 800 << 600 << 30.0;
        QTest::newRow("asked box keeps the aspect ratio")
            << 1920 << 1080 << StreamAsk{640, 640, 15} << 640 << 360 << 15.0;
        QTest::newRow("width only: the height follows, beyond the default box")
            << 3840 << 2160 << StreamAsk{2560, 0, 0} << 2560 << 1440 << 30.0;
        QTest::newRow("odd sizes round down to even")
            << 1001 << 777 << StreamAsk{} << 1000 << 776 << 30.0;
        QTest::newRow("a rate above the limit is held to it")
            << 1920 << 1080 << StreamAsk{0, 0, 240} << 1920 << 1080 << 60.0;
        QTest::newRow("a tiny box still gives a frame")
            << 1920 << 1080 << StreamAsk{1, 1, 0.1} << 2 << 2 << 1.0;
    }
    void shapes() {
        QFETCH(int, source_width);
        QFETCH(int, source_height);
        QFETCH(StreamAsk, ask);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, rate);
        const auto shape = shell::screencast::choose_shape(source_width, source_height, ask);
        QCOMPARE(shape.width, width);
        QCOMPARE(shape.height, height);
        QCOMPARE(shape.frame_rate, rate);
    }

    void pacing_data() {
        QTest::addColumn<int>("since_ms");  // -1: nothing sent yet
        QTest::addColumn<double>("rate");
        QTest::addColumn<bool>("due");
        QTest::newRow("the first frame") << -1 << 30.0 << true;
        QTest::newRow("a 60 frames/s source at 30: every other frame dropped")
            << 17 << 30.0 << false;
        QTest::newRow("a 30 frames/s source at 30, early by jitter") << 29 << 30.0 << true;
        QTest::newRow("at 15 frames/s, 40 ms on: dropped") << 40 << 15.0 << false;
        QTest::newRow("at 15 frames/s, 67 ms on") << 67 << 15.0 << true;
    }
    void pacing() {
        QFETCH(int, since_ms);
        QFETCH(double, rate);
        QFETCH(bool, due);
        const Clock::time_point now{std::chrono::seconds(100)};
        const std::optional<Clock::time_point> last =
            since_ms < 0 ? std::nullopt : std::optional(now - std::chrono::milliseconds(since_ms));
        QCOMPARE(shell::screencast::frame_due(now, last, rate), due);
    }
};

QTEST_GUILESS_MAIN(StreamShapeTest)
#include "test_stream_shape.moc"
