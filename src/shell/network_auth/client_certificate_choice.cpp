#include "shell/network_auth/client_certificate_choice.h"

#include <algorithm>

namespace shell::network_auth {

std::string certificate_line(const CertificateSummary& certificate) {
    return certificate.subject + " (issued by " + certificate.issuer + ", expires " +
           certificate.expiry + ")";
}

ClientCertificateAnswer ClientCertificateChoices::answer(
    std::string_view host, int port, const std::vector<std::string>& offered) const {
    const auto kept = choices_.find({std::string(host), port});
    if (kept == choices_.end()) {
        return {ClientCertificateAnswer::Ask};
    }
    if (!kept->second) {
        return {ClientCertificateAnswer::SendNone};
    }
    const auto found = std::find(offered.begin(), offered.end(), *kept->second);
    if (found == offered.end()) {
        return {ClientCertificateAnswer::Ask};
    }
    return {ClientCertificateAnswer::Send, static_cast<std::size_t>(found - offered.begin())};
}

void ClientCertificateChoices::keep(std::string host, int port,
                                    std::optional<std::string> fingerprint) {
    choices_[{std::move(host), port}] = std::move(fingerprint);
}

}  // namespace shell::network_auth
