#include <QtTest>

#include <array>
#include <cstdint>
#include <vector>

#include "shell/screencast/i420_frame.h"

using shell::screencast::PixelLayout;

Q_DECLARE_METATYPE(PixelLayout)

namespace {

// The four bytes of a pixel of colour (r, g, b) in `layout`'s memory order.
std::array<std::uint8_t, 4> pixel(PixelLayout layout, std::uint8_t r, std::uint8_t g,
                                  std::uint8_t b) {
    switch (layout) {
        case PixelLayout::Bgrx:
            return {b, g, r, 0xFF};
        case PixelLayout::Rgbx:
            return {r, g, b, 0xFF};
        case PixelLayout::Xbgr:
            return {0xFF, b, g, r};
        case PixelLayout::Xrgb:
            return {0xFF, r, g, b};
    }
    return {};
}

// 8×4 pixels, a row padded to 40 bytes as a compositor's stride may be: red on the left half,
// blue on the right.
std::vector<std::uint8_t> red_and_blue(PixelLayout layout) {
    constexpr int kWidth = 8, kHeight = 4, kStride = 40;
    std::vector<std::uint8_t> bytes(kStride * kHeight, 0x55);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const auto p = x < kWidth / 2 ? pixel(layout, 255, 0, 0) : pixel(layout, 0, 0, 255);
            std::copy(p.begin(), p.end(), bytes.begin() + y * kStride + x * 4);
        }
    }
    return bytes;
}

}  // namespace

class I420FrameTest : public QObject {
    Q_OBJECT
  private slots:
    void converts_each_layout_and_scales_data() {
        QTest::addColumn<PixelLayout>("layout");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        for (const auto& [name, layout] :
             {std::pair{"BGRx", PixelLayout::Bgrx}, std::pair{"RGBx", PixelLayout::Rgbx},
              std::pair{"xBGR", PixelLayout::Xbgr}, std::pair{"xRGB", PixelLayout::Xrgb}}) {
            QTest::addRow("%s, same size", name) << layout << 8 << 4;
            QTest::addRow("%s, halved", name) << layout << 4 << 2;
        }
    }
    void converts_each_layout_and_scales() {
        QFETCH(PixelLayout, layout);
        QFETCH(int, width);
        QFETCH(int, height);
        const std::vector<std::uint8_t> source = red_and_blue(layout);
        shell::screencast::I420Frame frame;
        std::vector<std::uint8_t> scratch;
        shell::screencast::convert_to_i420(source.data(), 40, 8, 4, layout, width, height, frame,
                                           scratch);
        QCOMPARE(frame.width, width);
        QCOMPARE(frame.height, height);
        const int chroma_width = width / 2, chroma_height = height / 2;
        QCOMPARE(frame.bytes.size(),
                 std::size_t(width * height + 2 * chroma_width * chroma_height));
        const std::uint8_t* y = frame.bytes.data();
        const std::uint8_t* u = y + width * height;
        const std::uint8_t* v = u + chroma_width * chroma_height;
        // BT.601 studio range: red Y 82 U 90 V 240; blue Y 41 U 240 V 110.
        const auto near = [](int got, int expected) { return std::abs(got - expected) <= 3; };
        for (int row = 0; row < height; ++row) {
            QVERIFY2(near(y[row * width], 82), "red's luma on the left");
            QVERIFY2(near(y[row * width + width - 1], 41), "blue's luma on the right");
        }
        QVERIFY(near(u[0], 90) && near(v[0], 240));
        QVERIFY(near(u[chroma_width - 1], 240) && near(v[chroma_width - 1], 110));
    }
};

QTEST_GUILESS_MAIN(I420FrameTest)
#include "test_i420_frame.moc"
