#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shell/screencast/i420_frame.h"

namespace shell::screencast {

// Only what changed crosses to the page: a frame is cut into bands of kBandRows rows (the
// chroma planes' half as many), and a frame's body carries the bands changed since the frame
// the page has. A screen of text or slides changes a few bands a frame, a video many.
inline constexpr int kBandRows = 16;

// One flag a band, from the top.
using Bands = std::vector<bool>;

int band_count(int height);
Bands all_bands(int height);

// The bands of `after` that differ from `before`; all of them where the sizes differ.
Bands changed_bands(const I420Frame& before, const I420Frame& after);

// Adds `more` to `into`, both of one height's bands.
void add_bands(Bands& into, const Bands& more);

// A frame's body for the page, little-endian:
//   u32 frame number, u32 width, u32 height, u32 run count,
//   per run: u32 first band, u32 band count,
//   per run: its Y rows, then its U rows, then its V rows.
std::size_t frame_body_size(const I420Frame& frame, const Bands& bands);
void write_frame_body(const I420Frame& frame, const Bands& bands, std::uint32_t number,
                      std::uint8_t* out);

}  // namespace shell::screencast
