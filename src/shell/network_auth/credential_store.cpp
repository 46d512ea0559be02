#include "shell/network_auth/credential_store.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

#include <cstdio>

namespace shell::network_auth {

namespace {

void report_failure(const char* what, const std::string& key, const QKeychain::Job& job) {
    // The key names the proxy or site, never the user or the password.
    std::fprintf(stderr, "[sign-in] the keyring could not %s the credential for %s: %s\n", what,
                 key.c_str(), job.errorString().toStdString().c_str());
}

}  // namespace

CredentialStore::CredentialStore(QString service) : service_(std::move(service)) {}

std::optional<Credential> CredentialStore::read(const std::string& key) const {
    QKeychain::ReadPasswordJob job(service_);
    job.setAutoDelete(false);
    job.setKey(QString::fromStdString(key));
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    if (job.error() == QKeychain::EntryNotFound) {
        return std::nullopt;
    }
    if (job.error() != QKeychain::NoError) {
        report_failure("read", key, job);
        return std::nullopt;
    }
    return credential_from_keyring(job.textData().toStdString());
}

void CredentialStore::write(const std::string& key, const Credential& credential) const {
    const auto secret = keyring_secret(credential);
    if (!secret) {
        std::fprintf(stderr, "[sign-in] a user name with a line break is not kept for %s\n",
                     key.c_str());
        return;
    }
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(QString::fromStdString(key));
    job->setTextData(QString::fromStdString(*secret));
    QObject::connect(job, &QKeychain::Job::finished, [key](QKeychain::Job* done) {
        if (done->error() != QKeychain::NoError) {
            report_failure("keep", key, *done);
        } else {
            std::fprintf(stderr, "[sign-in] the keyring keeps the credential for %s\n",
                         key.c_str());
        }
    });
    job->start();
}

void CredentialStore::remove(const std::string& key) const {
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(QString::fromStdString(key));
    QObject::connect(job, &QKeychain::Job::finished, [key](QKeychain::Job* done) {
        if (done->error() != QKeychain::NoError && done->error() != QKeychain::EntryNotFound) {
            report_failure("forget", key, *done);
        }
    });
    job->start();
}

}  // namespace shell::network_auth
