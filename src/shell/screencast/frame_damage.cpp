#include "shell/screencast/frame_damage.h"

#include <algorithm>
#include <cstring>

namespace shell::screencast {

namespace {

constexpr std::size_t kHeaderBytes = 16;
constexpr std::size_t kRunBytes = 8;

struct Run {
    int first = 0;
    int count = 0;
};

// The rows of one plane a run of bands covers: the chroma planes have half the rows, rounded
// up, and a band half as high.
struct PlaneRows {
    int first = 0;
    int count = 0;
};

PlaneRows rows_of(const Run& run, int band_rows, int plane_height) {
    const int first = run.first * band_rows;
    const int end = std::min((run.first + run.count) * band_rows, plane_height);
    return {first, std::max(0, end - first)};
}

struct Plane {
    std::size_t offset = 0;
    int width = 0;
    int height = 0;
    int band_rows = 0;
};

std::vector<Plane> planes_of(const I420Frame& frame) {
    const int chroma_width = (frame.width + 1) / 2;
    const int chroma_height = (frame.height + 1) / 2;
    const std::size_t luma = static_cast<std::size_t>(frame.width) * frame.height;
    const std::size_t chroma = static_cast<std::size_t>(chroma_width) * chroma_height;
    return {{0, frame.width, frame.height, kBandRows},
            {luma, chroma_width, chroma_height, kBandRows / 2},
            {luma + chroma, chroma_width, chroma_height, kBandRows / 2}};
}

std::vector<Run> runs_of(const Bands& bands) {
    std::vector<Run> runs;
    for (int band = 0; band < static_cast<int>(bands.size()); ++band) {
        if (!bands[band]) {
            continue;
        }
        if (!runs.empty() && runs.back().first + runs.back().count == band) {
            ++runs.back().count;
        } else {
            runs.push_back({band, 1});
        }
    }
    return runs;
}

void put_u32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

}  // namespace

int band_count(int height) {
    return height <= 0 ? 0 : (height + kBandRows - 1) / kBandRows;
}

Bands all_bands(int height) {
    return Bands(static_cast<std::size_t>(band_count(height)), true);
}

Bands changed_bands(const I420Frame& before, const I420Frame& after) {
    if (before.width != after.width || before.height != after.height ||
        before.bytes.size() != after.bytes.size()) {
        return all_bands(after.height);
    }
    Bands changed(static_cast<std::size_t>(band_count(after.height)), false);
    for (const Plane& plane : planes_of(after)) {
        for (int band = 0; band < static_cast<int>(changed.size()); ++band) {
            if (changed[band]) {
                continue;
            }
            const PlaneRows rows = rows_of({band, 1}, plane.band_rows, plane.height);
            const std::size_t at =
                plane.offset + static_cast<std::size_t>(rows.first) * plane.width;
            const std::size_t length = static_cast<std::size_t>(rows.count) * plane.width;
            if (length > 0 &&
                std::memcmp(before.bytes.data() + at, after.bytes.data() + at, length) != 0) {
                changed[band] = true;
            }
        }
    }
    return changed;
}

void add_bands(Bands& into, const Bands& more) {
    if (into.size() != more.size()) {
        into = Bands(more.size(), true);
        return;
    }
    for (std::size_t i = 0; i < more.size(); ++i) {
        if (more[i]) {
            into[i] = true;
        }
    }
}

std::size_t frame_body_size(const I420Frame& frame, const Bands& bands) {
    const std::vector<Run> runs = runs_of(bands);
    std::size_t size = kHeaderBytes + kRunBytes * runs.size();
    for (const Run& run : runs) {
        for (const Plane& plane : planes_of(frame)) {
            size += static_cast<std::size_t>(rows_of(run, plane.band_rows, plane.height).count) *
                    plane.width;
        }
    }
    return size;
}

void write_frame_body(const I420Frame& frame, const Bands& bands, std::uint32_t number,
                      std::uint8_t* out) {
    const std::vector<Run> runs = runs_of(bands);
    put_u32(out, number);
    put_u32(out + 4, static_cast<std::uint32_t>(frame.width));
    put_u32(out + 8, static_cast<std::uint32_t>(frame.height));
    put_u32(out + 12, static_cast<std::uint32_t>(runs.size()));
    std::uint8_t* at = out + kHeaderBytes;
    for (const Run& run : runs) {
        put_u32(at, static_cast<std::uint32_t>(run.first));
        put_u32(at + 4, static_cast<std::uint32_t>(run.count));
        at += kRunBytes;
    }
    for (const Run& run : runs) {
        for (const Plane& plane : planes_of(frame)) {
            const PlaneRows rows = rows_of(run, plane.band_rows, plane.height);
            const std::size_t length = static_cast<std::size_t>(rows.count) * plane.width;
            std::memcpy(at,
                        frame.bytes.data() + plane.offset +
                            static_cast<std::size_t>(rows.first) * plane.width,
                        length);
            at += length;
        }
    }
}

}  // namespace shell::screencast
