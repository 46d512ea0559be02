#include <QtTest>

#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "shell/memory/free_heap.h"

// AddressSanitizer's allocator holds freed blocks in quarantine instead of the C library's heap.
#if defined(__SANITIZE_ADDRESS__)
#define HEAP_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEAP_UNDER_SANITIZER 1
#endif
#endif

namespace {

// The process's resident memory, from the kernel's own count.
long resident_kib() {
    long size = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

class FreeHeapTest : public QObject {
    Q_OBJECT
  private slots:
    void hands_freed_pages_back() {
#if !defined(__GLIBC__) || defined(HEAP_UNDER_SANITIZER)
        QSKIP("the check reads what the GNU C library's own heap keeps");
#endif
        // 64 MiB in blocks small enough for the heap itself (not a mapping of their own), each
        // written to so that it is resident.
        constexpr std::size_t kBlock = 4000;
        constexpr std::size_t kCount = 16384;
        std::vector<char*> blocks;
        blocks.reserve(kCount);
        for (std::size_t i = 0; i < kCount; ++i) {
            blocks.push_back(static_cast<char*>(std::malloc(kBlock)));
            std::memset(blocks.back(), 1, kBlock);
        }
        // All but the last: the heap's top stays in use, so freeing alone gives nothing back.
        for (std::size_t i = 0; i + 1 < kCount; ++i) {
            std::free(blocks[i]);
        }
        const long before = resident_kib();
        shell::memory::return_free_heap();
        const long after = resident_kib();
        std::free(blocks.back());

        QVERIFY2(
            before - after > 32 * 1024,
            qPrintable(
                QStringLiteral("resident %1 KiB before, %2 KiB after").arg(before).arg(after)));
    }
};

QTEST_GUILESS_MAIN(FreeHeapTest)
#include "test_free_heap.moc"
