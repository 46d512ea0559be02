#pragma once

#include <QObject>

#include "shell/api/config.h"

class QWebEngineProfile;

namespace shell {

// The persistent profile shared by every window: cookies and site storage survive a restart in
// the program's per-user data location; every request carries the configured user agent.
QWebEngineProfile* create_web_profile(const Config& config, QObject* parent);

}  // namespace shell
