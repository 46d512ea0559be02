#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell::network_auth {

// A certificate the engine refused for a main-frame load, as the user is told of it.
struct CertificateProblem {
    // The host as the address names it, with its port when the address gives one.
    std::string host;
    // The engine's network error code (negative), as its certificate errors and failed loads
    // give it.
    int code = 0;
    // The engine's own wording, for a code without a sentence of ours.
    std::string description;
    // Who issued the refused certificate; empty when the engine gave no chain.
    std::string issuer;
    // What Retry loads.
    std::string address;
};

// The engine's error codes of the cases the page tells apart.
inline constexpr int kCertificateNameInvalid = -200;
inline constexpr int kCertificateDateInvalid = -201;
inline constexpr int kCertificateAuthorityInvalid = -202;

// What the engine reported of a refused certificate while a page loaded.
struct SeenCertificateError {
    std::string address;
    int code = 0;
    std::string description;
    std::string issuer;
};

// The problem to show for a main-frame load of `address` that failed with a certificate error
// `code` (the engine's `error_text`): the certificate error the engine reported for the same
// address gives the issuer; one of another address (a sub-resource, an earlier page) tells
// nothing about this one.
CertificateProblem problem_for_failed_load(std::string_view host, std::string_view address,
                                           int code, std::string_view error_text,
                                           const std::optional<SeenCertificateError>& seen);

// The end of "its certificate …": why the certificate was refused, in the user's words.
std::string certificate_reason(int code, std::string_view description);

// Whether adding a certificate authority to the user's trust can cure this refusal: only one
// of an issuer not trusted.
bool trust_can_help(int code);

// The program's own page for a refused certificate: the host, the reason and the issuer, where
// trust comes from (the user's NSS database) and how to add a company's authority to it, and a
// Retry button (focused, so Enter presses it) that loads the address again. There is no way to
// go on with the refused certificate. `retry_sees_new_trust` says whether an authority added
// while the program runs counts at Retry; when not, the page says that a restart is needed.
std::string certificate_error_page(std::string_view product_name, const CertificateProblem& problem,
                                   bool retry_sees_new_trust);

}  // namespace shell::network_auth
