// A PipeWire video source for the screen-sharing tests, as a compositor's screen cast is: a
// driver node in shared memory (BGRx), whose frames show four known quadrants (red, green,
// blue, white from the top left), a black bar moving along the bottom eighth and, at three
// quarters of the height from the left, the time it was painted (the wall clock's milliseconds,
// 32 bits as white and black blocks of a 64th of the width, most significant first), from which
// a page tells how long a frame took to reach it. Like the portals' own streams it allocates
// its buffers itself, one memfd each, so readers get them as MemFd, not as PipeWire's shared
// memory pointers.
//   screen_source WIDTH HEIGHT RATE [STILL_AFTER]
// prints "node ID" once its node is there; after STILL_AFTER frames it sends nothing more, as a
// still screen does.
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <sys/mman.h>
#include <unistd.h>

namespace {

struct Source {
    pw_main_loop* loop = nullptr;
    pw_stream* stream = nullptr;
    spa_source* timer = nullptr;
    int width = 0;
    int height = 0;
    int rate = 30;
    long still_after = -1;
    long frame = 0;
    bool told = false;
};

void paint(const Source& source, std::uint8_t* pixels, int stride) {
    const int bar = static_cast<int>((source.frame * 8) % source.width);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const auto painted =
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000 +
                                   static_cast<std::uint64_t>(now.tv_nsec) / 1000000);
    const int block = source.width / 64;
    const int stamp_top = source.height * 3 / 4;
    for (int y = 0; y < source.height; ++y) {
        std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < source.width; ++x) {
            const bool right = x >= source.width / 2;
            const bool bottom = y >= source.height / 2;
            std::uint8_t r = 0, g = 0, b = 0;
            if (!bottom && !right) {
                r = 255;
            } else if (!bottom) {
                g = 255;
            } else if (!right) {
                b = 255;
            } else {
                r = g = b = 255;
            }
            if (y >= source.height * 7 / 8 && x >= bar && x < bar + 32) {
                r = g = b = 0;
            }
            if (y >= stamp_top && y < stamp_top + block && x < 32 * block) {
                r = g = b = ((painted >> (31 - x / block)) & 1) ? 255 : 0;
            }
            row[4 * x] = b;
            row[4 * x + 1] = g;
            row[4 * x + 2] = r;
            row[4 * x + 3] = 255;
        }
    }
}

void on_timeout(void* data, std::uint64_t) {
    auto& source = *static_cast<Source*>(data);
    if (source.still_after >= 0 && source.frame >= source.still_after) {
        return;
    }
    pw_buffer* buffer = pw_stream_dequeue_buffer(source.stream);
    if (buffer == nullptr) {
        return;
    }
    spa_data& d = buffer->buffer->datas[0];
    if (d.data != nullptr && d.data != MAP_FAILED) {
        const int stride = source.width * 4;
        paint(source, static_cast<std::uint8_t*>(d.data), stride);
        d.chunk->offset = 0;
        d.chunk->stride = stride;
        d.chunk->size = static_cast<std::uint32_t>(stride * source.height);
        ++source.frame;
    }
    pw_stream_queue_buffer(source.stream, buffer);
}

void on_state(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    auto& source = *static_cast<Source*>(data);
    if (state == PW_STREAM_STATE_ERROR) {
        std::fprintf(stderr, "stream error: %s\n", error ? error : "");
        pw_main_loop_quit(source.loop);
        return;
    }
    if (!source.told && (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING)) {
        source.told = true;
        std::printf("node %u\n", pw_stream_get_node_id(source.stream));
        std::fflush(stdout);
    }
    pw_loop* loop = pw_main_loop_get_loop(source.loop);
    if (state == PW_STREAM_STATE_STREAMING) {
        timespec interval{0, 1000000000L / source.rate};
        pw_loop_update_timer(loop, source.timer, &interval, &interval, false);
    } else {
        pw_loop_update_timer(loop, source.timer, nullptr, nullptr, false);
    }
}

void on_add_buffer(void* data, pw_buffer* buffer) {
    auto& source = *static_cast<Source*>(data);
    spa_data& d = buffer->buffer->datas[0];
    if ((d.type & (1 << SPA_DATA_MemFd)) == 0) {
        return;
    }
    const std::uint32_t size = static_cast<std::uint32_t>(source.width * 4 * source.height);
    const int fd = memfd_create("e2e-screen", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0 || ftruncate(fd, size) < 0) {
        std::fprintf(stderr, "cannot make a buffer\n");
        return;
    }
    d.type = SPA_DATA_MemFd;
    d.flags = SPA_DATA_FLAG_READWRITE;
    d.fd = fd;
    d.mapoffset = 0;
    d.maxsize = size;
    d.data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
}

void on_remove_buffer(void*, pw_buffer* buffer) {
    spa_data& d = buffer->buffer->datas[0];
    if (d.type != SPA_DATA_MemFd) {
        return;
    }
    if (d.data != nullptr && d.data != MAP_FAILED) {
        munmap(d.data, d.maxsize);
    }
    close(static_cast<int>(d.fd));
    d.data = nullptr;
}

void on_param(void* data, std::uint32_t id, const spa_pod* param) {
    auto& source = *static_cast<Source*>(data);
    if (param == nullptr || id != SPA_PARAM_Format) {
        return;
    }
    std::uint8_t buffer[256];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const int stride = source.width * 4;
    const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
        SPA_PARAM_BUFFERS_size, SPA_POD_Int(stride * source.height), SPA_PARAM_BUFFERS_stride,
        SPA_POD_Int(stride), SPA_PARAM_BUFFERS_dataType, SPA_POD_Int(1 << SPA_DATA_MemFd)))};
    pw_stream_update_params(source.stream, params, 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: screen_source WIDTH HEIGHT RATE [STILL_AFTER]\n");
        return 2;
    }
    pw_init(&argc, &argv);
    Source source;
    source.width = std::atoi(argv[1]);
    source.height = std::atoi(argv[2]);
    source.rate = std::atoi(argv[3]);
    source.still_after = argc > 4 ? std::atol(argv[4]) : -1;
    source.loop = pw_main_loop_new(nullptr);
    source.timer = pw_loop_add_timer(pw_main_loop_get_loop(source.loop), on_timeout, &source);
    static pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = on_state;
    events.param_changed = on_param;
    events.add_buffer = on_add_buffer;
    events.remove_buffer = on_remove_buffer;
    source.stream = pw_stream_new_simple(
        pw_main_loop_get_loop(source.loop), "e2e-screen",
        pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video",
                          PW_KEY_MEDIA_CATEGORY, "Source", nullptr),
        &events, &source);
    std::uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    spa_rectangle size = SPA_RECTANGLE(static_cast<std::uint32_t>(source.width),
                                       static_cast<std::uint32_t>(source.height));
    spa_fraction rate = SPA_FRACTION(static_cast<std::uint32_t>(source.rate), 1);
    const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)))};
    if (pw_stream_connect(
            source.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
            static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_ALLOC_BUFFERS),
            params, 1) < 0) {
        std::fprintf(stderr, "cannot connect the stream\n");
        return 1;
    }
    pw_main_loop_run(source.loop);
    pw_stream_destroy(source.stream);
    pw_main_loop_destroy(source.loop);
    pw_deinit();
    return 0;
}
