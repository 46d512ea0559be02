#include "shell/network_auth/client_certificate_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell::network_auth {

ClientCertificateDialog::ClientCertificateDialog(QWidget& window, const QString& host,
                                                 const QStringList& lines)
    : QDialog(&window), list_(new QListWidget(this)) {
    setWindowTitle(tr("Select a certificate"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(tr("Select a certificate to identify yourself to %1:").arg(host));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);
    list_->addItems(lines);
    list_->setCurrentRow(0);
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Send"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemActivated, this, &QDialog::accept);
    list_->setFocus();
}

int ClientCertificateDialog::chosen() const {
    return list_->currentRow();
}

}  // namespace shell::network_auth
