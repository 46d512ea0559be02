#include "shell/memory/start_page_memory.h"

#include <QTimer>
#include <QWebEnginePage>

#include <utility>

#include "shell/memory/start_up_hand_back.h"

namespace shell::memory {

namespace {

// The start page's last frames leave the compositor shortly after the next document has
// loaded; what they held is free only then.
constexpr int kSettleMs = 1000;

}  // namespace

StartPageMemory::StartPageMemory(QWebEnginePage& page, std::string start_origin)
    : QObject(&page), release_(std::move(start_origin)) {
    connect(&page, &QWebEnginePage::loadFinished, this, [this, &page] {
        if (release_.load_finished(page.url().toString(QUrl::FullyEncoded).toStdString())) {
            // By then start-up has drawn all it draws once.
            QTimer::singleShot(kSettleMs, this, &hand_back_start_up_memory);
        }
    });
}

}  // namespace shell::memory
