#pragma once

#include <QJsonObject>
#include <QJsonValue>

#include <functional>
#include <vector>

#include "shell/api/command.h"
#include "shell/api/result.h"

namespace shell::bridge {

class ShellAccess;

// One call of a shell command: what the command may reach, the call, and its payload read as an
// object (empty when the page sent anything else).
struct ShellCall {
    ShellAccess& shell;
    const Invocation& invocation;
    const QJsonObject& payload;
};

// Answers a call with a JSON value, or fails with the text the page receives.
using ShellHandler = std::function<Result<QJsonValue>(const ShellCall&)>;

// A command of one facility, named without the facility's prefix ("name" for "app/name").
struct ShellCommand {
    const char* name;
    ShellHandler handler;
};

using CommandTable = std::vector<ShellCommand>;

}  // namespace shell::bridge
