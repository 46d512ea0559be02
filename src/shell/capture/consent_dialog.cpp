#include "shell/capture/consent_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/capture/consent_text.h"

namespace shell::capture {

namespace {

QLabel* plain_label(const std::string& text) {
    // Plain text: the host comes from the page's address.
    auto* label = new QLabel(QString::fromStdString(text));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

QDialog* make_consent_dialog(QWidget& window, const ConsentText& text) {
    auto* dialog = new QDialog(&window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(QString::fromStdString(text.title));
    // Wrapped labels let a dialog shrink until its title no longer shows.
    dialog->setMinimumWidth(dialog->fontMetrics().averageCharWidth() * 60);

    auto* layout = new QVBoxLayout(dialog);
    QLabel* question = plain_label(text.question);
    QFont bold = question->font();
    bold.setBold(true);
    question->setFont(bold);
    layout->addWidget(question);
    layout->addWidget(plain_label(text.details));

    // A dialog, not a message box: a message box also takes a button's letter without Alt,
    // and a user typing into the meeting's chat as it appears would share the screen.
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("&Share screen"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setDefault(true);
    cancel->setFocus();
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return dialog;
}

void show_wayland_notice(QWidget& window, const QString& product_name) {
    auto* notice = new QMessageBox(QMessageBox::Information, product_name,
                                   QStringLiteral("Screen sharing needs an X11 session."),
                                   QMessageBox::Ok, &window);
    notice->setInformativeText(QStringLiteral(
        "The web engine of this program cannot capture the screen under Wayland, so the "
        "meeting's request to share your screen was refused, and later ones will be too. To "
        "share your screen, sign out and choose an X11 (Xorg) session when you sign in again."));
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setWindowModality(Qt::WindowModal);
    notice->open();
}

}  // namespace shell::capture
