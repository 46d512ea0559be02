#include "shell/network_auth/sign_in_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/network_auth/sign_in_text.h"

namespace shell::network_auth {

namespace {

QLabel* plain_label(const std::string& text) {
    // Plain text: the realm and the host come from the network.
    auto* label = new QLabel(QString::fromStdString(text));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

SignInDialog::SignInDialog(QWidget& window, const SignInText& text, const std::string& user)
    : QDialog(&window) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QString::fromStdString(text.title));
    // Wrapped labels let a dialog shrink until its title no longer shows.
    setMinimumWidth(fontMetrics().averageCharWidth() * 60);

    auto* layout = new QVBoxLayout(this);
    QLabel* question = plain_label(text.question);
    QFont bold = question->font();
    bold.setBold(true);
    question->setFont(bold);
    layout->addWidget(question);
    for (const std::string* line : {&text.realm, &text.warning, &text.refused}) {
        if (!line->empty()) {
            layout->addWidget(plain_label(*line));
        }
    }

    auto* form = new QFormLayout;
    user_ = new QLineEdit(QString::fromStdString(user));
    password_ = new QLineEdit;
    password_->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("&User name:"), user_);
    form->addRow(QStringLiteral("&Password:"), password_);
    layout->addLayout(form);
    if (text.offer_remember) {
        remember_ = new QCheckBox(QStringLiteral("&Remember in the keyring"));
        layout->addWidget(remember_);
    }

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* sign_in =
        buttons->addButton(QStringLiteral("Sign in"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    sign_in->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Typing starts where the answer is missing: the password after a refusal.
    (user.empty() ? user_ : password_)->setFocus();
}

void SignInDialog::done(int result) {
    if (result == QDialog::Accepted) {
        typed_ = Credential{user_->text().toStdString(), password_->text().toStdString()};
    }
    password_->clear();
    QDialog::done(result);
}

Credential SignInDialog::credential() const {
    return typed_.value_or(Credential{});
}

void SignInDialog::set_remember(bool remember) {
    if (remember_ != nullptr) {
        remember_->setChecked(remember);
    }
}

bool SignInDialog::remember() const {
    return remember_ != nullptr && remember_->isChecked();
}

}  // namespace shell::network_auth
