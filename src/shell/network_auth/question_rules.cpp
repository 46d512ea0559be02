#include "shell/network_auth/question_rules.h"

namespace shell::network_auth {

QuestionOwner question_owner(const DocumentTracker& tracker) {
    return {tracker.generation(), tracker.navigations()};
}

bool question_stands(const QuestionOwner& owner, const DocumentTracker& tracker) {
    return tracker.generation() == owner.generation && tracker.navigations() == owner.navigations;
}

}  // namespace shell::network_auth
