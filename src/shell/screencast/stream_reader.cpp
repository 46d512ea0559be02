#include "shell/screencast/stream_reader.h"

#include <pipewire/pipewire.h>
#include <spa/debug/types.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/video/type-info.h>

#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <utility>

#include "shell/screencast/frame_damage.h"

namespace shell::screencast {

namespace {

std::optional<PixelLayout> layout_of(spa_video_format format) {
    switch (format) {
        case SPA_VIDEO_FORMAT_BGRx:
        case SPA_VIDEO_FORMAT_BGRA:
            return PixelLayout::Bgrx;
        case SPA_VIDEO_FORMAT_RGBx:
        case SPA_VIDEO_FORMAT_RGBA:
            return PixelLayout::Rgbx;
        case SPA_VIDEO_FORMAT_xBGR:
        case SPA_VIDEO_FORMAT_ABGR:
            return PixelLayout::Xbgr;
        case SPA_VIDEO_FORMAT_xRGB:
        case SPA_VIDEO_FORMAT_ARGB:
            return PixelLayout::Xrgb;
        default:
            return std::nullopt;
    }
}

// Shared-memory formats only: with no modifier offered, a compositor that prefers DMA-BUF
// falls back to memory the program can read.
const spa_pod* enum_format(spa_pod_builder& builder) {
    spa_rectangle size_default = SPA_RECTANGLE(1920, 1080);
    spa_rectangle size_min = SPA_RECTANGLE(1, 1);
    spa_rectangle size_max = SPA_RECTANGLE(16384, 16384);
    spa_fraction rate_default = SPA_FRACTION(30, 1);
    spa_fraction rate_min = SPA_FRACTION(0, 1);
    spa_fraction rate_max = SPA_FRACTION(240, 1);
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(9, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBA,
                               SPA_VIDEO_FORMAT_xRGB, SPA_VIDEO_FORMAT_xBGR, SPA_VIDEO_FORMAT_ARGB,
                               SPA_VIDEO_FORMAT_ABGR),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size_default, &size_min, &size_max),
        SPA_FORMAT_VIDEO_framerate,
        SPA_POD_CHOICE_RANGE_Fraction(&rate_default, &rate_min, &rate_max)));
}

}  // namespace

struct StreamReader::Listeners {
    spa_hook core{};
    spa_hook registry{};
    spa_hook stream{};
    pw_core_events core_events{};
    pw_registry_events registry_events{};
    pw_stream_events stream_events{};
};

StreamReader::StreamReader(StreamAsk ask, FrameSink on_frame, EndSink on_end)
    : ask_(ask),
      on_frame_(std::move(on_frame)),
      on_end_(std::move(on_end)),
      listeners_(std::make_unique<Listeners>()) {}

Result<std::unique_ptr<StreamReader>> StreamReader::open(int fd, std::uint32_t node, StreamAsk ask,
                                                         FrameSink on_frame, EndSink on_end) {
    pw_init(nullptr, nullptr);
    std::unique_ptr<StreamReader> reader(
        new StreamReader(ask, std::move(on_frame), std::move(on_end)));
    reader->loop_ = pw_thread_loop_new("screencast", nullptr);
    if (reader->loop_ == nullptr) {
        ::close(fd);
        return failure("PipeWire: no thread loop");
    }
    reader->context_ = pw_context_new(pw_thread_loop_get_loop(reader->loop_), nullptr, 0);
    if (reader->context_ == nullptr || pw_thread_loop_start(reader->loop_) < 0) {
        ::close(fd);
        return failure("PipeWire: no context");
    }
    pw_thread_loop_lock(reader->loop_);
    reader->core_ = pw_context_connect_fd(reader->context_, fd, nullptr, 0);
    if (reader->core_ == nullptr) {
        const int error = errno;
        pw_thread_loop_unlock(reader->loop_);
        return failure(std::string("PipeWire: cannot connect: ") + std::strerror(error));
    }
    Listeners& hooks = *reader->listeners_;
    hooks.core_events.version = PW_VERSION_CORE_EVENTS;
    hooks.core_events.error = [](void* data, uint32_t id, int, int res, const char* message) {
        static_cast<StreamReader*>(data)->core_error(static_cast<int>(id), res, message);
    };
    pw_core_add_listener(reader->core_, &hooks.core, &hooks.core_events, reader.get());
    // The shared node going (its compositor crashed) ends the share: what the stream does
    // then differs between PipeWire's releases, the registry's word does not.
    reader->node_ = node;
    reader->registry_ = pw_core_get_registry(reader->core_, PW_VERSION_REGISTRY, 0);
    hooks.registry_events.version = PW_VERSION_REGISTRY_EVENTS;
    hooks.registry_events.global_remove = [](void* data, uint32_t id) {
        static_cast<StreamReader*>(data)->global_removed(id);
    };
    pw_registry_add_listener(reader->registry_, &hooks.registry, &hooks.registry_events,
                             reader.get());
    reader->stream_ =
        pw_stream_new(reader->core_, "solvarinde-meet-screen",
                      pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                        "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    hooks.stream_events.version = PW_VERSION_STREAM_EVENTS;
    hooks.stream_events.state_changed = [](void* data, pw_stream_state, pw_stream_state state,
                                           const char* error) {
        static_cast<StreamReader*>(data)->state_changed(state, error);
    };
    hooks.stream_events.param_changed = [](void* data, uint32_t id, const spa_pod* param) {
        if (id == SPA_PARAM_Format && param != nullptr) {
            static_cast<StreamReader*>(data)->format_changed(param);
        }
    };
    hooks.stream_events.process = [](void* data) { static_cast<StreamReader*>(data)->process(); };
    pw_stream_add_listener(reader->stream_, &hooks.stream, &hooks.stream_events, reader.get());
    std::uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const spa_pod* params[] = {enum_format(builder)};
    // When the shared node goes (its compositor crashed), a stream that may reconnect stays
    // paused, waiting for another source to be linked to; one that may not is taken down by
    // the session manager and becomes unconnected, which ends the share.
    const int connected = pw_stream_connect(
        reader->stream_, PW_DIRECTION_INPUT, node,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                     PW_STREAM_FLAG_DONT_RECONNECT),
        params, 1);
    pw_thread_loop_unlock(reader->loop_);
    if (connected < 0) {
        return failure(std::string("PipeWire: cannot connect the stream: ") +
                       std::strerror(-connected));
    }
    return reader;
}

StreamReader::~StreamReader() {
    ended_ = true;
    if (loop_ != nullptr) {
        pw_thread_loop_stop(loop_);
    }
    if (stream_ != nullptr) {
        pw_stream_destroy(stream_);
    }
    if (registry_ != nullptr) {
        spa_hook_remove(&listeners_->registry);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
    }
    if (core_ != nullptr) {
        pw_core_disconnect(core_);
    }
    if (context_ != nullptr) {
        pw_context_destroy(context_);
    }
    if (loop_ != nullptr) {
        pw_thread_loop_destroy(loop_);
    }
}

std::optional<StreamShape> StreamReader::shape() const {
    std::lock_guard lock(mutex_);
    return shape_;
}

void StreamReader::format_changed(const spa_pod* param) {
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0) {
        end("PipeWire: a video format the program cannot read");
        return;
    }
    const std::optional<PixelLayout> layout = layout_of(info.format);
    if (!layout) {
        end(std::string("PipeWire: an unoffered pixel format ") +
            spa_debug_type_find_short_name(spa_type_video_format, info.format));
        return;
    }
    layout_ = *layout;
    source_width_ = static_cast<int>(info.size.width);
    source_height_ = static_cast<int>(info.size.height);
    {
        std::lock_guard lock(mutex_);
        shape_ = choose_shape(source_width_, source_height_, ask_);
    }
    // Buffers the program can map: memory, no DMA-BUF.
    std::uint8_t buffer[256];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))))};
    pw_stream_update_params(stream_, params, 1);
}

void StreamReader::process() {
    pw_buffer* buffer = pw_stream_dequeue_buffer(stream_);
    if (buffer == nullptr) {
        return;
    }
    // Only the newest of the buffers waiting is worth converting.
    while (pw_buffer* newer = pw_stream_dequeue_buffer(stream_)) {
        pw_stream_queue_buffer(stream_, buffer);
        buffer = newer;
    }
    const spa_data& data = buffer->buffer->datas[0];
    std::optional<StreamShape> shape = this->shape();
    const Clock::time_point now = Clock::now();
    if (shape && data.data != nullptr && data.chunk != nullptr && data.chunk->size > 0 &&
        !(data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) &&
        frame_due(now, last_sent_, shape->frame_rate)) {
        const int stride = data.chunk->stride > 0 ? data.chunk->stride : source_width_ * 4;
        const auto* pixels = static_cast<const std::uint8_t*>(data.data) + data.chunk->offset;
        if (static_cast<std::uint64_t>(stride) * source_height_ <= data.chunk->size) {
            auto frame = std::make_shared<I420Frame>();
            convert_to_i420(pixels, stride, source_width_, source_height_, layout_, shape->width,
                            shape->height, *frame, scratch_);
            frame->changed_bands =
                previous_ ? changed_bands(*previous_, *frame) : all_bands(frame->height);
            last_sent_ = now;
            previous_ = frame;
            on_frame_(std::move(frame));
        }
    }
    pw_stream_queue_buffer(stream_, buffer);
}

void StreamReader::state_changed(int state, const char* error) {
    if (state == PW_STREAM_STATE_STREAMING) {
        streamed_ = true;
    }
    if (state == PW_STREAM_STATE_ERROR) {
        end(std::string("PipeWire: the stream failed: ") + (error ? error : "unknown"));
    } else if (state == PW_STREAM_STATE_UNCONNECTED && streamed_) {
        end("PipeWire: the stream was disconnected");
    }
}

void StreamReader::core_error(int id, int res, const char* message) {
    if (id == PW_ID_CORE) {
        end(std::string("PipeWire: ") + (message ? message : std::strerror(-res)));
    }
}

void StreamReader::global_removed(std::uint32_t id) {
    if (id == node_) {
        end("PipeWire: the shared screen went away");
    }
}

void StreamReader::end(const std::string& why) {
    if (!ended_.exchange(true)) {
        on_end_(why);
    }
}

}  // namespace shell::screencast
