#include "shell/network_auth/question_rules.h"

namespace shell::network_auth {

QuestionOwner question_owner(const DocumentTracker& tracker) {
    return {tracker.generation(), tracker.navigations()};
}

bool question_stands(const QuestionOwner& owner, const DocumentTracker& tracker) {
    return tracker.generation() == owner.generation && tracker.navigations() == owner.navigations;
}

std::string html_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace shell::network_auth
