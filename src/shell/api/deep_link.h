#pragma once

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "shell/url/url.h"

namespace shell {

// One delivery: the URLs the operating system opened with this program, in order.
using OpenUrlHandler = std::function<void(std::span<const url::Url> urls)>;

class DeepLinkFacility {
  public:
    virtual ~DeepLinkFacility() = default;
    // Deliveries that arrived before a handler was attached are handed to it at once.
    virtual void on_open_url(OpenUrlHandler handler) = 0;
    // The URLs of the launch that started the program, if it was started by a link.
    virtual std::optional<std::vector<url::Url>> current() const = 0;
};

}  // namespace shell
