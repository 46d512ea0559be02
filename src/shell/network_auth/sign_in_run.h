#pragma once

#include <QObject>
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "shell/network_auth/credential_store.h"
#include "shell/network_auth/sign_in_policy.h"

namespace shell::network_auth {

// What every window's sign-in shares for the run: the policy with the credentials given so
// far, the keyring, and the answers of the questions as they end.
class SignInRun : public QObject {
    Q_OBJECT
  public:
    // The program's one run, made with the first window (a child of the application).
    static SignInRun& of_program(const QString& product_name);

    SignInPolicy policy;
    CredentialStore store;
    // The keys whose credential the keyring holds: their question offers to keep remembering.
    std::set<std::string> remembered;

    // Ends the question about `key` with `answer` (nullopt: none) and tells those waiting.
    void end_question(const std::string& key, std::optional<Credential> answer);
    std::optional<Credential> last_answer(const std::string& key) const;

  signals:
    void question_ended(const QString& key);

  private:
    SignInRun(QObject* parent, const QString& product_name);
    std::map<std::string, std::optional<Credential>> answers_;
};

}  // namespace shell::network_auth
