#include <QtTest>

#include <QIcon>
#include <QPixmap>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#include "shell/memory/start_up_hand_back.h"

#if defined(__GLIBC__)
#include <dlfcn.h>

namespace {

// Every trim of the heap, wherever it is called from, comes here first: it notes the calling
// thread and holds the trim until the test lets it go (for at most 10 s, so that a trim made on
// the test's own thread ends the wait instead of the test).
std::atomic<QThread*> trimming_thread{nullptr};
std::atomic<bool> trim_finished{false};
QSemaphore let_trim_go;

}  // namespace

extern "C" int malloc_trim(size_t pad) {
    using TrimFunction = int (*)(size_t);
    static const auto real = reinterpret_cast<TrimFunction>(dlsym(RTLD_NEXT, "malloc_trim"));
    trimming_thread = QThread::currentThread();
    let_trim_go.tryAcquire(1, 10000);
    const int result = real(pad);
    trim_finished = true;
    return result;
}
#endif

class StartUpHandBackTest : public QObject {
    Q_OBJECT
  private slots:
    void empties_the_cache_at_once_and_trims_the_heap_on_another_thread() {
#if !defined(__GLIBC__)
        QSKIP("the heap is trimmed through the GNU C library's malloc_trim");
#else
        // A drawing of the window icon that only the pixmap cache shares.
        QPixmap figure(32, 32);
        figure.fill(Qt::darkBlue);
        const QIcon icon(figure);
        QPixmap small = icon.pixmap(QSize(16, 16));
        QVERIFY(!small.isDetached());

        shell::memory::hand_back_start_up_memory();

        // Back on this thread with the cache empty, while the trim still waits.
        QVERIFY(small.isDetached());
        QVERIFY2(!trim_finished, "the GUI thread waited for the heap's trim");
        let_trim_go.release();
        QTRY_VERIFY(trim_finished);
        QVERIFY(trimming_thread != nullptr);
        QVERIFY(trimming_thread != QThread::currentThread());
#endif
    }
};

QTEST_MAIN(StartUpHandBackTest)
#include "test_start_up_hand_back.moc"
