#include "shell/facilities/deep_link_facility.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <QtGlobal>

#include <utility>

#include "shell/api/command.h"
#include "shell/facilities/facility_context.h"
#include "shell/facilities/single_instance.h"

#if defined(Q_OS_MACOS)
#include <QEvent>
#include <QFileOpenEvent>
#include <QObject>
#include <QUrl>
#endif

namespace shell {

namespace {

#if defined(Q_OS_MACOS)
// macOS hands an opened URL to the application object as a file-open event, both when the URL
// starts the program and while it runs.
class OpenUrlEvents : public QObject {
  public:
    OpenUrlEvents(DeepLinkFacilityImpl& facility, QObject* parent)
        : QObject(parent), facility_(facility) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FileOpen) {
            const QUrl opened = static_cast<QFileOpenEvent*>(event)->url();
            const std::string text = opened.toString(QUrl::FullyEncoded).toStdString();
            facility_.deliver(parse_open_urls(std::span<const std::string>(&text, 1)));
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    DeepLinkFacilityImpl& facility_;
};
#endif

}  // namespace

std::optional<std::vector<std::string>> open_url_texts(std::span<const std::string> arguments) {
    if (arguments.size() < 2 || arguments[1] != kOpenUrlArgument) {
        return std::nullopt;
    }
    return std::vector<std::string>(arguments.begin() + 2, arguments.end());
}

std::vector<url::Url> parse_open_urls(std::span<const std::string> texts) {
    std::vector<url::Url> urls;
    for (const std::string& text : texts) {
        if (auto parsed = url::parse(text)) {
            urls.push_back(std::move(*parsed));
        }
    }
    return urls;
}

std::string current_links_json(const std::optional<std::vector<url::Url>>& links) {
    if (!links) {
        return "null";
    }
    QJsonArray hrefs;
    for (const url::Url& link : *links) {
        hrefs.append(QString::fromStdString(link.href()));
    }
    return QJsonDocument(hrefs).toJson(QJsonDocument::Compact).toStdString();
}

Result<> DeepLinkFacilityImpl::prepare(const LaunchContext& launch) {
    // Only the first instance gets here: a later launch has handed over and ended.
    if (auto texts = open_url_texts(launch.arguments)) {
        std::vector<url::Url> urls = parse_open_urls(*texts);
        if (!urls.empty()) {
            std::lock_guard lock(current_mutex_);
            current_ = urls;
            delivered_before_ = true;
            pending_.push_back(std::move(urls));
        }
    }
    return {};
}

Result<> DeepLinkFacilityImpl::setup(FacilityContext& context) {
    context.provide_deep_link(*this);
    if (auto* guard =
            dynamic_cast<SingleInstanceFacility*>(context.find_facility(kSingleInstanceFacility))) {
        guard->add_launch_receiver(
            [this](const handover::Launch& launch) { return take_launch(launch); });
    }
    context.add_command(
        std::string(kCurrentLinkCommand),
        [this](AppHandle&, const Invocation& invocation, const std::vector<Scope>&) {
            if (invocation.responder) {
                invocation.responder->resolve(current_links_json(current()));
            }
        });
#if defined(Q_OS_MACOS)
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new OpenUrlEvents(*this, application));
#endif
    return {};
}

void DeepLinkFacilityImpl::on_open_url(OpenUrlHandler handler) {
    handler_ = std::move(handler);
    std::vector<std::vector<url::Url>> waiting = std::exchange(pending_, {});
    for (const auto& delivery : waiting) {
        handler_(delivery);
    }
}

std::optional<std::vector<url::Url>> DeepLinkFacilityImpl::current() const {
    std::lock_guard lock(current_mutex_);
    return current_;
}

void DeepLinkFacilityImpl::deliver(std::vector<url::Url> urls) {
    if (urls.empty()) {
        return;
    }
    {
        std::lock_guard lock(current_mutex_);
#if defined(Q_OS_MACOS)
        // On macOS the link that starts the program arrives as the run's first open-URL event.
        if (!delivered_before_) {
            current_ = urls;
        }
#endif
        delivered_before_ = true;
    }
    if (handler_) {
        handler_(urls);
    } else {
        pending_.push_back(std::move(urls));
    }
}

bool DeepLinkFacilityImpl::take_launch(const handover::Launch& launch) {
    auto texts = open_url_texts(launch.arguments);
    // The desktop entry runs "--open-url %u" with no URL when started from a menu: that is an
    // ordinary later launch, and the hand-over brings the window back.
    if (!texts || texts->empty()) {
        return false;
    }
    deliver(parse_open_urls(*texts));
    return true;
}

std::unique_ptr<Facility> make_deep_link_facility() {
    return std::make_unique<DeepLinkFacilityImpl>();
}

}  // namespace shell
