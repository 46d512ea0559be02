#include "shell/network_auth/certificate_error_page.h"

#include "shell/document/html_text.h"

namespace shell::network_auth {

CertificateProblem problem_for_failed_load(std::string_view host, std::string_view address,
                                           int code, std::string_view error_text,
                                           const std::optional<SeenCertificateError>& seen) {
    CertificateProblem problem{
        std::string(host), code, std::string(error_text), {}, std::string(address)};
    if (seen && seen->address == address) {
        // The engine's certificate error carries the chain and its own code for it.
        problem.code = seen->code;
        problem.description = seen->description;
        problem.issuer = seen->issuer;
    }
    return problem;
}

std::string certificate_reason(int code, std::string_view description) {
    switch (code) {
        case kCertificateAuthorityInvalid:
            return "was issued by an authority this computer does not trust";
        case kCertificateNameInvalid:
            return "was issued for another name";
        case kCertificateDateInvalid:
            return "has expired or is not valid yet";
        case -206:
            return "has been revoked by its issuer";
        case -208:
            return "is signed with a weak algorithm";
        case -211:
            return "has a weak key";
        case -213:
            return "is valid for too long a time";
        case -150:
            return "does not carry the key expected for this site";
        default:
            break;
    }
    if (description.empty()) {
        return "was refused";
    }
    return "was refused: " + std::string(description);
}

bool trust_can_help(int code) {
    return code == kCertificateAuthorityInvalid;
}

std::string certificate_error_page(std::string_view product_name, const CertificateProblem& problem,
                                   bool retry_sees_new_trust) {
    const std::string name = html_text(product_name);
    std::string page =
        "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><title>" + name +
        "</title><style>body{font:16px system-ui,sans-serif;max-width:40em;margin:12vh auto;"
        "padding:0 1em}code,pre{font:14px monospace}pre{white-space:pre-wrap;"
        "background:#eee;padding:.6em}button{font:inherit;padding:.4em 1.4em}</style>"
        "<h1>The service's certificate is not trusted</h1><p>" +
        name + " did not connect to <strong>" + html_text(problem.host) +
        "</strong>: its certificate " +
        html_text(certificate_reason(problem.code, problem.description)) + ".</p><p>";
    if (problem.issuer.empty()) {
        page += "The certificate's issuer is not known.";
    } else {
        page += "The certificate was issued by <strong>" + html_text(problem.issuer) + "</strong>.";
    }
    page += "</p>";
    if (trust_can_help(problem.code)) {
        page += "<p>" + name +
                " trusts the certificate authorities of your NSS database, "
                "<code>~/.pki/nssdb</code>, as other browsers of this computer do. If your company "
                "has its own certificate authority, add its certificate there:</p>"
                "<pre>certutil -d sql:$HOME/.pki/nssdb -A -t &quot;C,,&quot; -n &quot;Company "
                "CA&quot; -i company-ca.crt</pre><p>" +
                (retry_sees_new_trust ? std::string("Then press Retry.")
                                      : "Then quit " + name + " and start it again: an authority " +
                                            "added while it runs counts only after a restart.") +
                "</p>";
    }
    // Focused before the load ends, so that Enter presses it as soon as the page is there.
    page += "<p><button type=\"button\" autofocus data-address=\"" + html_text(problem.address) +
            "\" onclick=\"location.replace(this.dataset.address)\">Retry</button></p>"
            "<script>document.querySelector(\"button\").focus()</script></html>";
    return page;
}

}  // namespace shell::network_auth
