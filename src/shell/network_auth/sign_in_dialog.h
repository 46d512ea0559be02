#pragma once

#include <QDialog>

#include <optional>
#include <string>

#include "shell/network_auth/credential_key.h"

class QCheckBox;
class QLineEdit;

namespace shell::network_auth {

struct SignInText;

// The sign-in question, window-modal on its window: a user name, a password that shows as
// dots, "Remember in the keyring" where offered, "Sign in" (the default: Enter) and "Cancel"
// (Escape). The password is never shown, and is wiped from the field as the dialog closes.
class SignInDialog : public QDialog {
    Q_OBJECT
  public:
    SignInDialog(QWidget& window, const SignInText& text, const std::string& user);

    // What the user typed, as the dialog is accepted; read it before the dialog closes.
    Credential credential() const;
    bool remember() const;
    // Ticks "Remember" for a credential the keyring holds already.
    void set_remember(bool remember);

    void done(int result) override;

  private:
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QCheckBox* remember_ = nullptr;
    std::optional<Credential> typed_;
};

}  // namespace shell::network_auth
