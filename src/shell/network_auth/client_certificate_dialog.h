#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;

namespace shell::network_auth {

// Lists the certificates a service may be sent, one line each; Enter sends the one selected
// (the first at the start), Escape sends none. Modal to its window.
class ClientCertificateDialog : public QDialog {
    Q_OBJECT
  public:
    ClientCertificateDialog(QWidget& window, const QString& host, const QStringList& lines);

    // The row chosen, valid once the dialog is accepted.
    int chosen() const;

  private:
    QListWidget* list_;
};

}  // namespace shell::network_auth
