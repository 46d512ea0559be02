#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/document/document_tracker.h"

namespace shell::network_auth {

// The rules every question of this folder follows (sign-in, and any other the network asks the
// user about): it is window-modal, answered from the keyboard (Enter accepts, Escape cancels),
// shows the server's texts as plain text, never a secret, and stands only while the window
// still shows the document, or still makes the navigation, it was asked for.

// What a question remembers of the window's page when it is asked.
struct QuestionOwner {
    std::uint64_t generation = 0;
    std::uint64_t navigations = 0;
};

QuestionOwner question_owner(const DocumentTracker& tracker);

// False once another document has been committed, or another navigation started or asked for,
// since the question was asked: its answer would reach a page that is no longer there.
bool question_stands(const QuestionOwner& owner, const DocumentTracker& tracker);

}  // namespace shell::network_auth
