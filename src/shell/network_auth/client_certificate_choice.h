#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell::network_auth {

// What the user is shown of a certificate the engine offers: never its key.
struct CertificateSummary {
    std::string subject;
    std::string issuer;
    // The last day it is valid, as YYYY-MM-DD.
    std::string expiry;
};

// One line of the list: "Test User (issued by Test CA, expires 2027-02-03)".
std::string certificate_line(const CertificateSummary& certificate);

// How a service's request for the user's certificate is answered.
struct ClientCertificateAnswer {
    enum Kind {
        // Nothing chosen for this service yet: the user is asked.
        Ask,
        // The certificate chosen before for this service, at `index` of those offered.
        Send,
        // The user chose to send none to this service.
        SendNone,
    };
    Kind kind = Ask;
    std::size_t index = 0;
};

// The choices made during this run, by host and port: a service asks once a run. A choice
// stands only while its certificate is still offered; one that is gone is asked for again.
class ClientCertificateChoices {
  public:
    // `offered` names each certificate the engine offers by its fingerprint.
    ClientCertificateAnswer answer(std::string_view host, int port,
                                   const std::vector<std::string>& offered) const;
    // The user chose `fingerprint`, or none with std::nullopt.
    void keep(std::string host, int port, std::optional<std::string> fingerprint);

  private:
    std::map<std::pair<std::string, int>, std::optional<std::string>> choices_;
};

}  // namespace shell::network_auth
