#include "shell/screencast/i420_frame.h"

#include <libyuv.h>

namespace shell::screencast {

namespace {

struct Planes {
    std::uint8_t* y;
    std::uint8_t* u;
    std::uint8_t* v;
    int y_stride;
    int uv_stride;
};

Planes planes_of(std::vector<std::uint8_t>& bytes, int width, int height) {
    const int uv_width = (width + 1) / 2;
    const int uv_height = (height + 1) / 2;
    const std::size_t y_size = static_cast<std::size_t>(width) * height;
    const std::size_t uv_size = static_cast<std::size_t>(uv_width) * uv_height;
    bytes.resize(y_size + 2 * uv_size);
    return {bytes.data(), bytes.data() + y_size, bytes.data() + y_size + uv_size, width, uv_width};
}

void to_i420(const std::uint8_t* pixels, int stride, int width, int height, PixelLayout layout,
             const Planes& p) {
    // libyuv names formats by their order in a little-endian word: its "ARGB" is B, G, R, A in
    // memory.
    switch (layout) {
        case PixelLayout::Bgrx:
            libyuv::ARGBToI420(pixels, stride, p.y, p.y_stride, p.u, p.uv_stride, p.v, p.uv_stride,
                               width, height);
            return;
        case PixelLayout::Rgbx:
            libyuv::ABGRToI420(pixels, stride, p.y, p.y_stride, p.u, p.uv_stride, p.v, p.uv_stride,
                               width, height);
            return;
        case PixelLayout::Xbgr:
            libyuv::RGBAToI420(pixels, stride, p.y, p.y_stride, p.u, p.uv_stride, p.v, p.uv_stride,
                               width, height);
            return;
        case PixelLayout::Xrgb:
            libyuv::BGRAToI420(pixels, stride, p.y, p.y_stride, p.u, p.uv_stride, p.v, p.uv_stride,
                               width, height);
            return;
    }
}

}  // namespace

void convert_to_i420(const std::uint8_t* pixels, int stride, int source_width, int source_height,
                     PixelLayout layout, int width, int height, I420Frame& out,
                     std::vector<std::uint8_t>& scratch) {
    out.width = width;
    out.height = height;
    if (width == source_width && height == source_height) {
        to_i420(pixels, stride, width, height, layout, planes_of(out.bytes, width, height));
        return;
    }
    const Planes full = planes_of(scratch, source_width, source_height);
    to_i420(pixels, stride, source_width, source_height, layout, full);
    const Planes scaled = planes_of(out.bytes, width, height);
    libyuv::I420Scale(full.y, full.y_stride, full.u, full.uv_stride, full.v, full.uv_stride,
                      source_width, source_height, scaled.y, scaled.y_stride, scaled.u,
                      scaled.uv_stride, scaled.v, scaled.uv_stride, width, height,
                      libyuv::kFilterBox);
}

}  // namespace shell::screencast
