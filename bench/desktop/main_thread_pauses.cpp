// Linked into bench_meet_pauses only: the program as built, plus a watch on its main thread
// around the heap's hand-back. The executable's own malloc_trim comes before the C library's,
// so every call to it, on whatever thread, is timed here and then passed on. A 1 ms timer on the
// main thread notes when its event loop comes round, allocating a block as the main thread's work
// does; the longest gap between two turns that
// overlaps a trim is the main thread's pause because of it (its own call, or a wait for a heap
// lock that the trim holds). One line per trim on standard error, once the main thread has come
// round again:
//   [bench] trim: 83.1 ms on the main thread; longest main-thread gap over it 84.0 ms, in the
//   second before it 3.2 ms
// With BENCH_FREED_HEAP_MIB=N set, start-up first leaves N MiB freed inside the heap, a quarter
// in the main thread's arena and the rest in three others, as a long session leaves it: then the
// trim has that much to give back.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

QElapsedTimer& clock_since_start() {
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock;
}

struct Trim {
    std::atomic<qint64> started_ns{-1};
    std::atomic<qint64> ended_ns{-1};
    std::atomic<bool> on_main_thread{false};
};

constexpr std::size_t kTurnBlock = 4096;

// One trim at a time is what the program does; a second overwrites the first.
Trim last_trim;

class LoopWatch : public QObject {
  public:
    LoopWatch() {
        turns_.reserve(1 << 16);
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        connect(&timer_, &QTimer::timeout, this, &LoopWatch::turn);
        timer_.start();
    }

  private:
    void turn() {
        // The main thread allocates as it works: a block too large for the thread's own cache
        // of small blocks takes the heap's lock, which a trim on another thread may hold.
        std::free(std::malloc(kTurnBlock));
        const qint64 now = clock_since_start().nsecsElapsed();
        if (turns_.size() == turns_.capacity()) {
            turns_.erase(turns_.begin(), turns_.begin() + turns_.size() / 2);
        }
        turns_.push_back(now);
        const qint64 ended = last_trim.ended_ns.load();
        if (ended < 0 || ended == reported_ || now <= ended) {
            return;
        }
        reported_ = ended;
        report(last_trim.started_ns.load(), ended);
    }

    // The longest gap between two turns that overlaps [from, to], or with `within` that lies
    // inside it.
    qint64 longest_gap(qint64 from, qint64 to, bool within = false) const {
        qint64 longest = 0;
        for (std::size_t i = 1; i < turns_.size(); ++i) {
            const bool counts = within ? turns_[i - 1] >= from && turns_[i] <= to
                                       : turns_[i] >= from && turns_[i - 1] <= to;
            if (counts) {
                longest = std::max(longest, turns_[i] - turns_[i - 1]);
            }
        }
        return longest;
    }

    void report(qint64 started, qint64 ended) const {
        constexpr double kMs = 1e6;
        constexpr qint64 kSecond = 1000 * 1000 * 1000;
        std::fprintf(stderr,
                     "[bench] trim: %.1f ms on %s; longest main-thread gap over it %.1f ms, in "
                     "the second before it %.1f ms\n",
                     (ended - started) / kMs,
                     last_trim.on_main_thread ? "the main thread" : "another thread",
                     longest_gap(started, ended) / kMs,
                     longest_gap(started - kSecond, started, true) / kMs);
    }

    QTimer timer_;
    std::vector<qint64> turns_;
    qint64 reported_ = -1;
};

// `mib` MiB in blocks that the heap itself holds, all freed but the last, which keeps the
// heap's top in use (it is never freed).
void leave_freed_heap(std::size_t mib) {
    constexpr std::size_t kBlock = 4000;
    std::vector<void*> blocks(mib * 1024 * 1024 / kBlock);
    for (void*& block : blocks) {
        block = std::malloc(kBlock);
        std::memset(block, 1, kBlock);
    }
    for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
        std::free(blocks[i]);
    }
}

void watch_main_thread() {
    clock_since_start();
    if (const char* freed = std::getenv("BENCH_FREED_HEAP_MIB")) {
        const std::size_t quarter = std::strtoul(freed, nullptr, 10) / 4;
        std::vector<std::thread> others;
        for (int i = 0; i < 3; ++i) {
            others.emplace_back(leave_freed_heap, quarter);
        }
        leave_freed_heap(quarter);
        for (std::thread& other : others) {
            other.join();
        }
    }
    new LoopWatch();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(watch_main_thread)

extern "C" int malloc_trim(size_t pad) {
    using TrimFunction = int (*)(size_t);
    static const auto real = reinterpret_cast<TrimFunction>(dlsym(RTLD_NEXT, "malloc_trim"));
    const bool main_thread = syscall(SYS_gettid) == getpid();
    const qint64 started = clock_since_start().nsecsElapsed();
    const int result = real(pad);
    const qint64 ended = clock_since_start().nsecsElapsed();
    last_trim.on_main_thread = main_thread;
    last_trim.started_ns = started;
    last_trim.ended_ns = ended;
    return result;
}
