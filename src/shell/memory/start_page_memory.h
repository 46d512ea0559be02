#pragma once

#include <QObject>

#include <string>

#include "shell/memory/start_page_release.h"

class QWebEnginePage;

namespace shell::memory {

// Follows one page's main-frame loads and hands the start page's memory back to the system
// once the page has left it (see StartPageRelease). It belongs to the page.
class StartPageMemory : public QObject {
    Q_OBJECT
  public:
    StartPageMemory(QWebEnginePage& page, std::string start_origin);

  private:
    StartPageRelease release_;
};

}  // namespace shell::memory
