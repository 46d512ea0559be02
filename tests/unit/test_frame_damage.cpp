#include <QtTest>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "shell/screencast/frame_damage.h"

using shell::screencast::Bands;
using shell::screencast::I420Frame;
// (first band, band count) of each run a body should carry.
using Runs = QList<QPair<int, int>>;

Q_DECLARE_METATYPE(Bands)

namespace {

enum Plane { kY = 0, kU = 1, kV = 2 };

int chroma(int size) {
    return (size + 1) / 2;
}

// Where row `row` of `plane` starts in a frame's bytes.
std::size_t row_start(const I420Frame& frame, int plane, int row) {
    const std::size_t luma = static_cast<std::size_t>(frame.width) * frame.height;
    const std::size_t chroma_size =
        static_cast<std::size_t>(chroma(frame.width)) * chroma(frame.height);
    if (plane == kY) {
        return static_cast<std::size_t>(row) * frame.width;
    }
    return luma + (plane == kV ? chroma_size : 0) +
           static_cast<std::size_t>(row) * chroma(frame.width);
}

// A frame whose every byte differs from its neighbours.
I420Frame numbered(int width, int height) {
    I420Frame frame{width, height, {}, {}};
    frame.bytes.resize(static_cast<std::size_t>(width) * height +
                       2 * static_cast<std::size_t>(chroma(width)) * chroma(height));
    for (std::size_t i = 0; i < frame.bytes.size(); ++i) {
        frame.bytes[i] = static_cast<std::uint8_t>(i % 251);
    }
    return frame;
}

std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

}  // namespace

class FrameDamageTest : public QObject {
    Q_OBJECT
  private slots:
    void finds_the_changed_bands_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("plane");
        QTest::addColumn<int>("row");
        QTest::addColumn<Bands>("expected");
        QTest::newRow("nothing changed") << 40 << -1 << 0 << Bands{false, false, false};
        QTest::newRow("the first luma row") << 40 << int(kY) << 0 << Bands{true, false, false};
        QTest::newRow("a luma row past the first band")
            << 40 << int(kY) << 17 << Bands{false, true, false};
        QTest::newRow("a chroma row: half a band's rows")
            << 40 << int(kU) << 8 << Bands{false, true, false};
        // 33 rows: a last band of one luma row, whose chroma row is the 17th.
        QTest::newRow("the last chroma row of an odd height")
            << 33 << int(kV) << 16 << Bands{false, false, true};
    }
    void finds_the_changed_bands() {
        QFETCH(int, height);
        QFETCH(int, plane);
        QFETCH(int, row);
        QFETCH(Bands, expected);
        const I420Frame before = numbered(6, height);
        I420Frame after = before;
        if (plane >= 0) {
            after.bytes[row_start(after, plane, row) + 1] ^= 0xFF;
        }
        QCOMPARE(shell::screencast::changed_bands(before, after), expected);
    }

    void a_new_size_changes_every_band() {
        QCOMPARE(shell::screencast::changed_bands(numbered(6, 40), numbered(8, 40)),
                 (Bands{true, true, true}));
    }

    void adds_bands_and_starts_over_at_a_new_height() {
        Bands bands{true, false, false};
        shell::screencast::add_bands(bands, {false, false, true});
        QCOMPARE(bands, (Bands{true, false, true}));
        shell::screencast::add_bands(bands, {false, false});
        QCOMPARE(bands, (Bands{true, true}));
    }

    void writes_the_changed_rows_of_each_plane_data() {
        QTest::addColumn<Bands>("bands");
        QTest::addColumn<Runs>("runs");
        QTest::newRow("none: the header alone") << Bands{false, false, false} << Runs{};
        QTest::newRow("one run to the short last band") << Bands{false, true, true} << Runs{{1, 2}};
        QTest::newRow("two runs") << Bands{true, false, true} << Runs{{0, 1}, {2, 1}};
    }
    void writes_the_changed_rows_of_each_plane() {
        QFETCH(Bands, bands);
        QFETCH(Runs, runs);
        const I420Frame frame = numbered(6, 33);
        std::vector<std::uint8_t> expected;
        for (const auto& [first, count] : runs) {
            for (int plane : {int(kY), int(kU), int(kV)}) {
                const int band_rows = plane == kY ? 16 : 8;
                const int rows = plane == kY ? frame.height : chroma(frame.height);
                const int width = plane == kY ? frame.width : chroma(frame.width);
                for (int row = first * band_rows; row < std::min((first + count) * band_rows, rows);
                     ++row) {
                    const auto start = frame.bytes.begin() + row_start(frame, plane, row);
                    expected.insert(expected.end(), start, start + width);
                }
            }
        }
        std::vector<std::uint8_t> body(shell::screencast::frame_body_size(frame, bands));
        shell::screencast::write_frame_body(frame, bands, 7, body.data());
        QCOMPARE(u32_at(body, 0), 7u);
        QCOMPARE(u32_at(body, 4), 6u);
        QCOMPARE(u32_at(body, 8), 33u);
        QCOMPARE(u32_at(body, 12), std::uint32_t(runs.size()));
        for (int i = 0; i < runs.size(); ++i) {
            QCOMPARE(u32_at(body, 16 + 8 * i), std::uint32_t(runs[i].first));
            QCOMPARE(u32_at(body, 20 + 8 * i), std::uint32_t(runs[i].second));
        }
        const std::size_t payload = 16 + 8 * static_cast<std::size_t>(runs.size());
        QCOMPARE(std::vector<std::uint8_t>(body.begin() + payload, body.end()), expected);
    }
};

QTEST_APPLESS_MAIN(FrameDamageTest)
#include "test_frame_damage.moc"
