#include "shell/facilities/single_instance.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>

#include "shell/activation/pending_token.h"
#include "shell/api/app_handle.h"
#include "shell/api/config.h"
#include "shell/facilities/facility_context.h"

namespace shell {

namespace {

using namespace std::chrono_literals;

// How long a later launch waits while the lock is held but its launch is not taken: the primary
// is still starting, busy, stopped, or ending and about to let go of the lock. Past that it ends
// with an error rather than run as a second instance on the same profile.
constexpr single_instance::Patience kPatience{60s, 20ms};
// A peer that has not sent its whole message by then is dropped.
constexpr int kPeerTimeoutMs = 5000;
constexpr qint64 kReadBufferBytes = 64 * 1024;

void write_line(std::string line) {
    line.push_back('\n');
    std::string_view left = line;
    while (!left.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, left.data(), left.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        left.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The folder that holds the web view's cookies and site storage, as the engine finds it: the
// application's data folder (QStandardPaths' AppDataLocation, which needs no application object
// for this: the user's data folder followed by the application name).
std::string profile_folder(const PackageInfo& package) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const std::string name = !package.package_name.empty()
                                 ? package.package_name
                                 : single_instance::file_name_part(package.identifier);
    return data.isEmpty() ? std::string() : data.toStdString() + "/" + name;
}

void run_without_guard(const std::string& reason) {
    write_line("[single-instance] running without the single-instance guard: " + reason);
}

// Tells the later launch that its launch is taken, then closes the connection.
void acknowledge(QLocalSocket* socket) {
    if (socket->state() != QLocalSocket::ConnectedState) {
        socket->deleteLater();  // the sender did not wait for the answer
        return;
    }
    // disconnectFromServer() lets the byte go out before the connection closes; abort() could
    // drop it, and the later launch would take the launch for lost.
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    socket->write(&handover::kAcknowledgement, 1);
    socket->disconnectFromServer();
}

}  // namespace

// Hand-overs waiting for the handler; one worker drains them in order.
struct SingleInstanceFacility::HandoverQueue {
    struct Waiting {
        handover::Launch launch;
        std::string token;  // the one this window system can use
    };
    std::mutex mutex;
    std::deque<Waiting> waiting;
    bool draining = false;
};

SingleInstanceFacility::SingleInstanceFacility(HandoverHandler handler)
    : handler_(std::move(handler)), queue_(std::make_shared<HandoverQueue>()) {}

SingleInstanceFacility::~SingleInstanceFacility() {
    // In the program the server goes with the application object (the process ends without
    // destructors); a facility destroyed earlier, as in tests, takes its server with it.
    delete server_.data();
}

Result<> SingleInstanceFacility::prepare(const LaunchContext& launch) {
    auto paths = single_instance::locate(launch.config.package.identifier,
                                         profile_folder(launch.config.package),
                                         std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"));
    if (!paths) {
        run_without_guard(paths.error());
        return {};
    }
    handover::Launch handed{{launch.arguments.begin(), launch.arguments.end()},
                            launch.working_directory};
    // What the desktop gave this launch to bring a window forward with; the running instance's
    // window is the one to come forward.
    handed.activation_token = environment_value("XDG_ACTIVATION_TOKEN");
    handed.startup_id = environment_value("DESKTOP_STARTUP_ID");

    auto lookout = single_instance::hand_over_or_lead(*paths, handed, kPatience);
    if (!lookout) {
        run_without_guard(lookout.error());
        return {};
    }
    if (auto* primary = std::get_if<single_instance::BecamePrimary>(&*lookout)) {
        // A socket still there was left by a primary that ended without removing it: nobody
        // listens on it, so it goes.
        lock_ = std::move(primary->lock);
        session_lock_ = std::move(primary->session_lock);
        socket_path_ = paths->socket;
        rendezvous_path_ = paths->rendezvous;
        (void)::unlink(socket_path_.c_str());
        // Later launches whose session folder is another one (su, ssh, a cleaned environment)
        // find the socket from the profile. Until it listens they wait, as for any primary
        // still starting.
        if (auto named = single_instance::write_rendezvous(rendezvous_path_, socket_path_);
            !named) {
            run_without_guard(named.error());
            lock_.reset();
            session_lock_.reset();
        }
        return {};
    }
    if (auto* gave_up = std::get_if<single_instance::GaveUp>(&*lookout)) {
        return failure(gave_up->reason);
    }
    // A later launch: the running instance has taken its arguments. Nothing of this process
    // needs to be torn down.
    ::_exit(0);
}

Result<> SingleInstanceFacility::setup(FacilityContext& context) {
    app_ = &context.app();
    if (!lock_) {
        return {};
    }
    const QString path = QString::fromStdString(socket_path_);
    auto* server = new QLocalServer(QCoreApplication::instance());
    // The socket file gets mode 0700 (on top of the private directory it lives in).
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);
    if (!server->listen(path)) {
        run_without_guard("cannot listen on " + socket_path_ + ": " +
                          server->errorString().toStdString());
        delete server;
        // Later launches start instances of their own rather than wait for us.
        (void)single_instance::write_rendezvous(rendezvous_path_, "");
        lock_.reset();
        session_lock_.reset();
        return {};
    }
    server_ = server;
    QObject::connect(server, &QLocalServer::newConnection, server,
                     [this] { accept_connections(); });
    // Once the run loop has ended nobody would read a hand-over: stop listening, so that a
    // launch from now on waits for the lock and becomes the next primary.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, server,
                     [server] { server->close(); });
    return {};
}

void SingleInstanceFacility::add_launch_receiver(LaunchReceiver receiver) {
    receivers_.push_back(std::move(receiver));
}

bool SingleInstanceFacility::listening() const {
    return server_ && server_->isListening();
}

void SingleInstanceFacility::accept_connections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // The socket is ours alone by its directory and mode; the peer's user is checked anyway.
        if (!single_instance::peer_is_current_user(static_cast<int>(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setReadBufferSize(kReadBufferBytes);
        auto reader = std::make_shared<handover::FrameReader>();
        QObject::connect(socket, &QLocalSocket::readyRead, socket,
                         [this, socket, reader] { read_from(socket, *reader); });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, [this, socket, reader] {
            read_from(socket, *reader);  // what arrived together with the end
            socket->deleteLater();
        });
        QTimer::singleShot(kPeerTimeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0) {
            read_from(socket, *reader);
        }
    }
}

void SingleInstanceFacility::read_from(QLocalSocket* socket, handover::FrameReader& reader) {
    if (socket->bytesAvailable() <= 0) {
        return;
    }
    const QByteArray bytes = socket->readAll();
    auto outcome = reader.feed(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (std::holds_alternative<handover::FrameReader::NeedMore>(outcome)) {
        return;
    }
    // One message per connection.
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    auto* launch = std::get_if<handover::Launch>(&outcome);
    if (launch == nullptr) {
        // A malformed one is dropped without a word and without an acknowledgement.
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (reader.version() >= 3) {
        // Before the launch is taken: whatever becomes of this connection from now on, the later
        // launch knows that we hold it and never sends it again.
        socket->write(&handover::kReceipt, 1);
        socket->flush();
    }
    dispatch(std::move(*launch));
    acknowledge(socket);
}

void SingleInstanceFacility::dispatch(handover::Launch launch) {
    // The desktop's leave to bring the window forward goes with this launch's handling only.
    std::string token = activation::token_for_platform(
        QGuiApplication::platformName().toStdString(), launch.activation_token, launch.startup_id);
    {
        const activation::OfferedToken offered(activation::pending_token(), token);
        for (const LaunchReceiver& receiver : receivers_) {
            if (receiver(launch)) {
                return;
            }
        }
    }
    if (!handler_ || app_ == nullptr) {
        return;
    }
    bool start_worker = false;
    {
        std::lock_guard lock(queue_->mutex);
        queue_->waiting.push_back({std::move(launch), std::move(token)});
        start_worker = !queue_->draining;
        queue_->draining = true;
    }
    if (!start_worker) {
        return;
    }
    // A thread of its own rather than the task pool: commands there may wait for a launched
    // program for as long as it runs, and a later launch must bring the window back anyway.
    std::thread([queue = queue_, handler = handler_, app = app_] {
        for (;;) {
            HandoverQueue::Waiting next;
            {
                std::lock_guard lock(queue->mutex);
                if (queue->waiting.empty()) {
                    queue->draining = false;
                    return;
                }
                next = std::move(queue->waiting.front());
                queue->waiting.pop_front();
            }
            const activation::OfferedToken offered(activation::pending_token(), next.token);
            handler(*app, std::move(next.launch.arguments),
                    std::move(next.launch.working_directory));
        }
    }).detach();
}

std::unique_ptr<Facility> make_single_instance_facility(HandoverHandler handler) {
    return std::make_unique<SingleInstanceFacility>(std::move(handler));
}

}  // namespace shell
