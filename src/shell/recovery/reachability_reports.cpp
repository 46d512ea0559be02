#include "shell/recovery/reachability_reports.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QPointer>

#include <algorithm>
#include <utility>
#include <vector>

#include "shell/recovery/network_manager_probe.h"
#include "shell/recovery/reachability_backend_load.h"

namespace shell::recovery {

namespace {

struct Waiting {
    QPointer<QObject> context;
    std::function<void(QNetworkInformation&)> use;
};

struct Reports {
    ReachabilityBackendLoad load;
    std::vector<Waiting> waiting;
};

// The program's one set of reports; used on the GUI thread only.
Reports& reports() {
    static Reports shared;
    return shared;
}

void hand_out(QNetworkInformation& network) {
    for (Waiting& waiting : std::exchange(reports().waiting, {})) {
        if (waiting.context) {
            waiting.use(network);
        }
    }
}

void probe_ended(bool answered) {
    Reports& shared = reports();
    if (shared.load.probe_ended(answered) != ReachabilityBackendLoad::Step::Load) {
        return;
    }
    const bool loaded =
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    shared.load.load_ended(loaded);
    if (loaded) {
        hand_out(*QNetworkInformation::instance());
    } else {
        shared.waiting.clear();
    }
}

}  // namespace

void with_reachability_reports(QObject& context, std::function<void(QNetworkInformation&)> use) {
    Reports& shared = reports();
    if (shared.load.loaded()) {
        use(*QNetworkInformation::instance());
        return;
    }
    if (shared.load.no_backend()) {
        return;
    }
    // Asked again at each failed load until the reports come: one wait for each context, and
    // none for a window that has gone.
    std::erase_if(shared.waiting, [](const Waiting& w) { return w.context.isNull(); });
    const auto same = std::find_if(shared.waiting.begin(), shared.waiting.end(),
                                   [&context](const Waiting& w) { return w.context == &context; });
    if (same != shared.waiting.end()) {
        same->use = std::move(use);
    } else {
        shared.waiting.push_back({&context, std::move(use)});
    }
    if (shared.load.wanted() == ReachabilityBackendLoad::Step::Probe) {
        // The application outlives every window that waits.
        probe_network_manager(*QCoreApplication::instance(), &probe_ended);
    }
}

}  // namespace shell::recovery
