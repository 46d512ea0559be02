#pragma once

#include <QObject>

#include <string>

namespace shell {
class WebPage;
}

namespace shell::clipboard {

// Lets the service's page write the clipboard and no page read it. The engine's switch is one
// for the whole page, so it follows the committed document: on while it is the service's, off
// from the moment another navigation starts until the next document is known.
class ClipboardAccess : public QObject {
    Q_OBJECT
  public:
    ClipboardAccess(WebPage& page, std::string service_base_url);

  private:
    void offer(bool allowed);

    WebPage& page_;
    std::string service_base_url_;
};

// Attaches the clipboard's rules to `page`.
void attach_clipboard(WebPage& page, std::string service_base_url);

}  // namespace shell::clipboard
