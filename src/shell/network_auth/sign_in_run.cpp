#include "shell/network_auth/sign_in_run.h"

#include <QCoreApplication>

namespace shell::network_auth {

SignInRun::SignInRun(QObject* parent, const QString& product_name)
    : QObject(parent), store(product_name) {}

SignInRun& SignInRun::of_program(const QString& product_name) {
    auto* app = QCoreApplication::instance();
    auto* run = app->findChild<SignInRun*>(QString(), Qt::FindDirectChildrenOnly);
    if (run == nullptr) {
        run = new SignInRun(app, product_name);
    }
    return *run;
}

void SignInRun::end_question(const std::string& key, std::optional<Credential> answer) {
    answers_[key] = std::move(answer);
    emit question_ended(QString::fromStdString(key));
}

std::optional<Credential> SignInRun::last_answer(const std::string& key) const {
    const auto found = answers_.find(key);
    return found == answers_.end() ? std::nullopt : found->second;
}

}  // namespace shell::network_auth
