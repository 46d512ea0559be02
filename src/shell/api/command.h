#pragma once

#include <functional>
#include <memory>
#include <string>

namespace shell {

class AppHandle;

// Answers one page call. Thread-safe; only the first answer counts.
class Responder {
  public:
    virtual ~Responder() = default;
    // `json` is the JSON text of the result ("null" for none).
    virtual void resolve(std::string json) = 0;
    // `text` reaches the page as the plain-text rejection value.
    virtual void reject(std::string text) = 0;
};

struct Invocation {
    std::string command;
    std::string payload_json;
    std::string window_label;
    std::shared_ptr<Responder> responder;
};

// Receives every call the permission check lets through. Returns true when it recognised the
// command (it then answers through the responder, now or later), false otherwise.
using CommandHandler = std::function<bool(AppHandle&, const Invocation&)>;

}  // namespace shell
