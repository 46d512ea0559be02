#pragma once

#include <QObject>

#include <string>

#include "shell/memory/start_page_release.h"

class QWebEnginePage;

namespace shell::memory {

// Follows one page's main-frame loads and, once the page has left the start page (see
// StartPageRelease), hands back what start-up no longer needs: the heap the start page's visit
// freed, and the drawings start-up made once. It belongs to the page.
class StartPageMemory : public QObject {
    Q_OBJECT
  public:
    StartPageMemory(QWebEnginePage& page, std::string start_origin);

  private:
    StartPageRelease release_;
};

}  // namespace shell::memory
