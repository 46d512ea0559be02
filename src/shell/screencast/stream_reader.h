#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/api/result.h"
#include "shell/screencast/i420_frame.h"
#include "shell/screencast/stream_shape.h"

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_registry;
struct pw_stream;
struct spa_pod;

namespace shell::screencast {

// Reads one PipeWire video stream on PipeWire's own thread, offering shared-memory formats
// without a modifier, and turns each frame that is due into I420 at the asked shape. Frames
// go to `on_frame` on that thread; the receiver keeps only the newest. `on_end` is told once
// why the stream can give no more.
class StreamReader {
  public:
    using FrameSink = std::function<void(std::shared_ptr<const I420Frame>)>;
    using EndSink = std::function<void(const std::string& why)>;

    // Takes `fd`, the portal's PipeWire connection, and connects to `node`.
    static Result<std::unique_ptr<StreamReader>> open(int fd, std::uint32_t node, StreamAsk ask,
                                                      FrameSink on_frame, EndSink on_end);
    ~StreamReader();
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    // The shape frames have now; empty before the stream's format is known.
    std::optional<StreamShape> shape() const;

    // PipeWire's callbacks.
    void format_changed(const spa_pod* param);
    void process();
    void state_changed(int state, const char* error);
    void core_error(int id, int res, const char* message);
    void global_removed(std::uint32_t id);

  private:
    StreamReader(StreamAsk ask, FrameSink on_frame, EndSink on_end);
    void end(const std::string& why);

    StreamAsk ask_;
    FrameSink on_frame_;
    EndSink on_end_;
    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_registry* registry_ = nullptr;
    std::uint32_t node_ = 0;
    pw_stream* stream_ = nullptr;
    struct Listeners;
    std::unique_ptr<Listeners> listeners_;

    mutable std::mutex mutex_;
    std::optional<StreamShape> shape_;
    // Touched on PipeWire's thread only.
    int source_width_ = 0;
    int source_height_ = 0;
    PixelLayout layout_ = PixelLayout::Bgrx;
    std::optional<Clock::time_point> last_sent_;
    std::vector<std::uint8_t> scratch_;
    std::shared_ptr<const I420Frame> previous_;
    bool streamed_ = false;
    std::atomic<bool> ended_{false};
};

}  // namespace shell::screencast
