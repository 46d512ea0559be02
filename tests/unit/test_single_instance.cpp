// The single-instance guard: the hand-over message's wire format, where the guard's files live,
// the lock that elects the primary, a later launch's send and the acknowledgement it waits for,
// the peer check, and the facility in the primary (hand-over handler on a worker thread,
// --open-url launches to the deep-link facility, well-formed messages acknowledged, malformed
// ones dropped).
#include <QtTest>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "shell/api/config.h"
#include "shell/app_runtime.h"
#include "shell/facilities/deep_link_facility.h"
#include "shell/facilities/single_instance.h"
#include "shell/facilities/single_instance_guard.h"
#include "shell/facilities/single_instance_wire.h"

Q_DECLARE_METATYPE(shell::single_instance::Delivery)

using shell::handover::FrameReader;
using shell::handover::Launch;
namespace si = shell::single_instance;

namespace {

std::string bytes(const char* text, std::size_t size) {
    return std::string(text, size);
}

std::string frame_of(std::string_view payload) {
    std::string frame;
    const auto size = static_cast<std::uint32_t>(payload.size());
    for (int shift : {24, 16, 8, 0}) {
        frame.push_back(static_cast<char>((size >> shift) & 0xFF));
    }
    frame += payload;
    return frame;
}

FrameReader::Outcome read_whole(std::string_view frame) {
    FrameReader reader;
    return reader.feed(frame);
}

bool is_malformed(const FrameReader::Outcome& outcome) {
    return std::holds_alternative<FrameReader::Malformed>(outcome);
}

// A listening local socket of the test's own, plain POSIX.
int listen_at(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string read_to_end(int fd) {
    std::string data;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            return data;
        }
        data.append(buffer, std::size_t(got));
    }
}

std::string read_exactly(int fd, std::size_t size) {
    std::string data(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const ssize_t read = ::read(fd, data.data() + got, size - got);
        if (read <= 0) {
            break;
        }
        got += std::size_t(read);
    }
    data.resize(got);
    return data;
}

// A listener's side of one hand-over, on a thread of its own: it accepts one connection, reads
// `frame_size` bytes, writes `answer`, reads on until the sender hangs up when `hold` is set,
// and closes. It gives all it read.
std::future<std::string> serve_once(int listener, std::size_t frame_size, std::string answer,
                                    bool hold) {
    return std::async(std::launch::async, [=] {
        const int peer = ::accept(listener, nullptr, nullptr);
        if (peer < 0) {
            return std::string();
        }
        std::string received = read_exactly(peer, frame_size);
        if (!answer.empty()) {
            (void)::write(peer, answer.data(), answer.size());
        }
        if (hold) {
            received += read_to_end(peer);
        }
        ::close(peer);
        return received;
    });
}

constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(10);

// A later launch's send, from a thread of its own: the primary under test answers on this
// thread's event loop, which runs meanwhile.
si::Delivery send_as_later_launch(const std::string& socket, std::string_view frame) {
    auto sent = std::async(std::launch::async, [socket, frame = std::string(frame)] {
        return si::send_frame(socket, frame, kPatience);
    });
    while (sent.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        QTest::qWait(1);
    }
    return sent.get();
}

// Whether this process has `path` open, and whether that descriptor is close-on-exec.
std::optional<bool> open_close_on_exec(const std::string& path) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target == path) {
            const int fd = std::stoi(entry.path().filename().string());
            return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
        }
    }
    return std::nullopt;
}

struct ScopedEnv {
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

// A hand-over handler that records its calls and the thread they ran on.
struct Recorded {
    std::mutex mutex;
    std::vector<Launch> launches;
    std::vector<bool> on_gui_thread;
    std::atomic<int> running{0};
    std::atomic<int> overlapped{0};
};

shell::Config test_config(const std::string& identifier) {
    shell::Config config;
    config.package.identifier = identifier;
    return config;
}

// A running instance as a later launch meets it, on a thread of its own: each connection's
// frame is read whole and its version kept; `answer` says whether it is acknowledged.
// TakesThenCloses reads the frame whole, sends the receipt where the version has one, and closes
// before its acknowledgement: a running instance that took the launch and died, or dropped the
// connection while it was busy.
enum class Primary {
    Answers,
    ClosesOnVersion2,
    ClosesOnVersion3,
    ClosesUnanswered,
    TakesThenCloses,
    Stopped
};

struct FakePrimary {
    FakePrimary(const std::string& path, Primary kind) : listener(listen_at(path)), kind(kind) {
        if (kind == Primary::Stopped) {
            return;  // it listens (the kernel queues connections and data) but never reads
        }
        thread = std::thread([this] {
            for (;;) {
                pollfd readable{listener, POLLIN, 0};
                if (::poll(&readable, 1, 50) <= 0) {
                    if (done) {
                        return;
                    }
                    continue;
                }
                const int peer = ::accept(listener, nullptr, nullptr);
                const std::string header = read_exactly(peer, 4);
                std::uint32_t size = 0;
                for (unsigned char c : header) {
                    size = (size << 8) | c;
                }
                const std::string payload = read_exactly(peer, size);
                const int version = shell::handover::payload_version(payload);
                {
                    std::lock_guard lock(mutex);
                    versions.push_back(version);
                }
                if (this->kind == Primary::TakesThenCloses && version >= 3) {
                    (void)::write(peer, &shell::handover::kReceipt, 1);
                }
                const bool answers = this->kind == Primary::Answers ||
                                     (this->kind == Primary::ClosesOnVersion2 && version < 2) ||
                                     (this->kind == Primary::ClosesOnVersion3 && version < 3);
                if (answers) {
                    (void)::write(peer, &shell::handover::kAcknowledgement, 1);
                }
                ::close(peer);
            }
        });
    }
    ~FakePrimary() {
        done = true;
        if (thread.joinable()) {
            thread.join();
        }
        ::close(listener);
    }
    std::vector<int> received_versions() {
        std::lock_guard lock(mutex);
        return versions;
    }

    int listener;
    Primary kind;
    std::atomic<bool> done{false};
    std::thread thread;
    std::mutex mutex;
    std::vector<int> versions;
};

enum class Holder { Nobody, OtherSession, EarlierVersion };

std::string lookout_name(const si::Lookout& lookout) {
    if (std::holds_alternative<si::BecamePrimary>(lookout)) {
        return "primary";
    }
    return std::holds_alternative<si::HandedOver>(lookout) ? "handed over" : "gave up";
}

}  // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT
  private slots:
    // --- wire format ---------------------------------------------------------------------

    void the_frame_is_a_length_and_nul_terminated_fields() {
        const Launch launch{
            {"/usr/bin/solvarinde-meet", "--open-url", "solvarinde://auth/done?token=abc"},
            "/home/ada"};
        const std::string payload = bytes(
            "handover/1\0/home/ada\0/usr/bin/solvarinde-meet\0--open-url\0"
            "solvarinde://auth/done?token=abc\0",
            90);
        QCOMPARE(payload.size(), std::size_t(90));
        QCOMPARE(shell::handover::encode(launch), bytes("\0\0\0\x5a", 4) + payload);
    }

    // A launch with a token goes as version 3 first, then as version 2 (the same fields), then
    // as version 1 without its tokens.
    void a_launch_with_a_token_is_version_3_with_two_more_fields() {
        Launch launch{{"solvarinde-meet", "--open-url"}, "/h"};
        launch.activation_token = "tok";
        const std::string fields = bytes("\0/h\0tok\0\0solvarinde-meet\0--open-url\0", 36);
        QCOMPARE(shell::handover::encode(launch), frame_of("handover/3" + fields));
        QCOMPARE(shell::handover::encode_version_2(launch), frame_of("handover/2" + fields));
        QVERIFY(shell::handover::needs_version_2(launch));
        QCOMPARE(shell::handover::frames_newest_first(launch),
                 (std::vector<std::string>{frame_of("handover/3" + fields),
                                           frame_of("handover/2" + fields),
                                           shell::handover::encode_plain_version(launch)}));
        for (const std::string& frame : shell::handover::frames_newest_first(launch)) {
            FrameReader reader;
            const auto outcome = reader.feed(frame);
            QVERIFY(std::holds_alternative<Launch>(outcome));
            QCOMPARE(reader.version(), frame[4 + 9] - '0');
        }
        launch.activation_token.clear();
        QCOMPARE(shell::handover::frames_newest_first(launch),
                 std::vector<std::string>{shell::handover::encode(launch)});
    }

    // A running instance that reads only version 1 gets the same launch without its tokens; a
    // launch without tokens is version 1 in the first place.
    void version_1_carries_the_launch_without_its_tokens_data() {
        QTest::addColumn<QString>("activation_token");
        QTest::addColumn<QString>("startup_id");
        QTest::addColumn<bool>("version_2");
        QTest::newRow("no token") << ""
                                  << "" << false;
        QTest::newRow("activation token") << "wl"
                                          << "" << true;
        QTest::newRow("startup id") << ""
                                    << "x11_TIME1" << true;
        QTest::newRow("a token too long to be one")
            << QString(5000, QLatin1Char('t')) << "" << false;
    }
    void version_1_carries_the_launch_without_its_tokens() {
        QFETCH(QString, activation_token);
        QFETCH(QString, startup_id);
        QFETCH(bool, version_2);
        Launch launch{{"solvarinde-meet", "--open-url", "solvarinde://auth/done?token=z"}, "/w"};
        launch.activation_token = activation_token.toStdString();
        launch.startup_id = startup_id.toStdString();
        QCOMPARE(shell::handover::needs_version_2(launch), version_2);
        const std::string plain = shell::handover::encode_plain_version(launch);
        QVERIFY(plain.substr(4).starts_with(shell::handover::kVersionField));
        const auto outcome = read_whole(plain);
        QVERIFY(std::holds_alternative<Launch>(outcome));
        QCOMPARE(std::get<Launch>(outcome), (Launch{launch.arguments, launch.working_directory}));
        QCOMPARE(shell::handover::encode(launch) == plain, !version_2);
    }

    void round_trips_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("activation_token");
        QTest::addColumn<QString>("startup_id");
        QTest::newRow("program only") << QStringList{"solvarinde-meet"} << "/"
                                      << ""
                                      << "";
        QTest::newRow("empty texts") << QStringList{"", "", ""} << ""
                                     << ""
                                     << "";
        QTest::newRow("spaces and quotes")
            << QStringList{"/opt/s m/solvarinde-meet", "a b", "\"'", "--open-url"} << "/tmp/x y"
            << ""
            << "";
        QTest::newRow("non-ASCII") << QStringList{"solvarinde-meet", "é", "日本"} << "/home/é"
                                   << ""
                                   << "";
        QTest::newRow("a Wayland token")
            << QStringList{"solvarinde-meet", "--open-url", "solvarinde://auth/done?token=t"} << "/"
            << "wl-7f3a"
            << "";
        QTest::newRow("an X11 startup id") << QStringList{"solvarinde-meet"} << "/"
                                           << ""
                                           << "launcher-42_TIME1234";
        QTest::newRow("both, with empty arguments") << QStringList{"solvarinde-meet", "", ""} << ""
                                                    << "a"
                                                    << "b";
    }
    void round_trips() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, directory);
        QFETCH(QString, activation_token);
        QFETCH(QString, startup_id);
        Launch launch;
        for (const QString& argument : arguments) {
            launch.arguments.push_back(argument.toStdString());
        }
        launch.working_directory = directory.toStdString();
        launch.activation_token = activation_token.toStdString();
        launch.startup_id = startup_id.toStdString();
        const auto outcome = read_whole(shell::handover::encode(launch));
        QVERIFY(std::holds_alternative<Launch>(outcome));
        QCOMPARE(std::get<Launch>(outcome), launch);
    }

    void bytes_that_are_not_UTF_8_are_carried_as_they_are() {
        const Launch launch{{"solvarinde-meet", bytes("\xff\xfe", 2)}, bytes("/tmp/\x80", 6)};
        const auto outcome = read_whole(shell::handover::encode(launch));
        QVERIFY(std::holds_alternative<Launch>(outcome));
        QCOMPARE(std::get<Launch>(outcome), launch);
    }

    void a_frame_may_arrive_byte_by_byte() {
        const Launch launch{{"solvarinde-meet", "--open-url", "solvarinde://auth/done?token=t"},
                            "/home"};
        const std::string frame = shell::handover::encode(launch);
        FrameReader reader;
        for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
            QVERIFY(std::holds_alternative<FrameReader::NeedMore>(reader.feed(frame.substr(i, 1))));
        }
        const auto outcome = reader.feed(frame.substr(frame.size() - 1));
        QVERIFY(std::holds_alternative<Launch>(outcome));
        QCOMPARE(std::get<Launch>(outcome), launch);
        // Bytes after the frame change nothing.
        QCOMPARE(std::get<Launch>(reader.feed("garbage")), launch);
    }

    void malformed_messages_are_dropped_data() {
        QTest::addColumn<QByteArray>("frame");
        const auto qbytes = [](const std::string& text) {
            return QByteArray(text.data(), qsizetype(text.size()));
        };
        QTest::newRow("zero length") << qbytes(bytes("\0\0\0\0", 4));
        QTest::newRow("unknown version") << qbytes(frame_of(bytes("handover/4\0/\0p\0", 15)));
        QTest::newRow("version 3 without its token fields")
            << qbytes(frame_of(bytes("handover/3\0/\0t\0p\0", 17)));
        QTest::newRow("version 2 without its token fields")
            << qbytes(frame_of(bytes("handover/2\0/\0t\0p\0", 17)));
        QTest::newRow("no version") << qbytes(frame_of(bytes("/\0p\0x\0", 6)));
        QTest::newRow("no program path") << qbytes(frame_of(bytes("handover/1\0/\0", 13)));
        QTest::newRow("last field unterminated")
            << qbytes(frame_of(bytes("handover/1\0/\0program", 20)));
        QTest::newRow("text instead of a frame") << QByteArray("hello, is anybody there?\n");
    }
    void malformed_messages_are_dropped() {
        QFETCH(QByteArray, frame);
        QVERIFY(is_malformed(read_whole(std::string_view(frame.constData(), frame.size()))));
    }

    void an_oversized_length_is_refused_before_any_payload() {
        const std::uint32_t too_long = shell::handover::kMaxPayloadBytes + 1;
        std::string header;
        for (int shift : {24, 16, 8, 0}) {
            header.push_back(static_cast<char>((too_long >> shift) & 0xFF));
        }
        QVERIFY(is_malformed(read_whole(header)));
        QVERIFY(is_malformed(read_whole(bytes("\xff\xff\xff\xff", 4))));
    }

    void the_largest_payload_is_accepted() {
        std::string payload = bytes("handover/1\0/\0p\0", 15);
        payload += std::string(shell::handover::kMaxPayloadBytes - payload.size() - 1, 'x');
        payload.push_back('\0');
        QCOMPARE(payload.size(), shell::handover::kMaxPayloadBytes);
        const auto outcome = read_whole(frame_of(payload));
        QVERIFY(std::holds_alternative<Launch>(outcome));
        QCOMPARE(std::get<Launch>(outcome).arguments.size(), std::size_t(2));
    }

    void a_launch_too_large_to_carry_hands_over_plainly() {
        const Launch huge{{"/usr/bin/solvarinde-meet", "--open-url",
                           std::string(shell::handover::kMaxPayloadBytes, 'a')},
                          "/home"};
        const std::string frame = shell::handover::encode(huge);
        QVERIFY(frame.size() < 100);
        const auto outcome = read_whole(frame);
        QVERIFY(std::holds_alternative<Launch>(outcome));
        QCOMPARE(std::get<Launch>(outcome), (Launch{{"/usr/bin/solvarinde-meet"}, ""}));
    }

    // --- where the guard lives -----------------------------------------------------------

    void the_identifier_names_the_files() {
        QCOMPARE(si::file_name_part("com.solvarinde.meet"), std::string("com.solvarinde.meet"));
        QCOMPARE(si::file_name_part("a/../b c"), std::string("a_.._b_c"));
        QCOMPARE(si::file_name_part(""), std::string("_"));

        QTemporaryDir runtime;
        ::chmod(runtime.path().toLocal8Bit().constData(), 0700);
        QTemporaryDir data;
        const std::string profile = data.path().toStdString() + "/share/solvarinde-meet";
        const auto paths = si::locate("com.solvarinde.meet", profile,
                                      runtime.path().toLocal8Bit().constData(), "/tmp");
        QVERIFY2(paths.has_value(), paths ? "" : paths.error().c_str());
        // The lock and where to meet the primary beside the profile; the socket in the session.
        QCOMPARE(paths->lock, profile + "/com.solvarinde.meet.lock");
        QCOMPARE(paths->rendezvous, profile + "/com.solvarinde.meet.socket-path");
        QCOMPARE(paths->directory, runtime.path().toStdString());
        QCOMPARE(paths->socket, runtime.path().toStdString() + "/com.solvarinde.meet.sock");
        QCOMPARE(paths->session_lock, runtime.path().toStdString() + "/com.solvarinde.meet.lock");
        // The profile's folders are made, each ours alone.
        for (const std::string& made : {data.path().toStdString() + "/share", profile}) {
            struct stat status {};
            QCOMPARE(::lstat(made.c_str(), &status), 0);
            QVERIFY(S_ISDIR(status.st_mode));
            QCOMPARE(int(status.st_mode & 07777), 0700);
        }
    }

    void a_profile_folder_that_cannot_hold_the_lock_is_refused() {
        QTemporaryDir temp;
        const std::string base = temp.path().toStdString();
        const std::string file = base + "/file";
        QVERIFY(::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600)) == 0);
        for (const std::string& profile :
             {std::string(), std::string("relative/profile"), file, file + "/below"}) {
            QVERIFY2(!si::locate("app", profile, nullptr, base.c_str()).has_value(),
                     profile.c_str());
        }
        // One the web engine made with the user's umask is the profile's all the same.
        const std::string open = base + "/open";
        QCOMPARE(::mkdir(open.c_str(), 0755), 0);
        QVERIFY(si::locate("app", open, nullptr, base.c_str()).has_value());
    }

    // The rendezvous file names the primary's socket to launches of other sessions; only a
    // whole, absolute path in a file of ours that only we may write counts.
    void the_rendezvous_names_the_socket_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a path") << QByteArray("/run/user/1000/app.sock\n") << 0600
                                << "/run/user/1000/app.sock";
        QTest::newRow("a path without its line feed")
            << QByteArray("/tmp/app-1000/app.sock") << 0600 << "/tmp/app-1000/app.sock";
        QTest::newRow("empty") << QByteArray() << 0600 << "";
        QTest::newRow("relative") << QByteArray("run/app.sock\n") << 0600 << "";
        QTest::newRow("two lines") << QByteArray("/a.sock\n/b.sock\n") << 0600 << "";
        QTest::newRow("too long for a socket")
            << QByteArray("/" + QByteArray(200, 'x') + "\n") << 0600 << "";
        QTest::newRow("others may write it") << QByteArray("/a.sock\n") << 0622 << "";
    }
    void the_rendezvous_names_the_socket() {
        QFETCH(QByteArray, content);
        QFETCH(int, mode);
        QFETCH(QString, expected);
        QTemporaryDir temp;
        const std::string path = temp.path().toStdString() + "/app.socket-path";
        QFile file(QString::fromStdString(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QCOMPARE(::chmod(path.c_str(), mode_t(mode)), 0);
        QCOMPARE(QString::fromStdString(si::read_rendezvous(path)), expected);
    }

    void the_primary_writes_the_rendezvous_whole_and_private() {
        QTemporaryDir temp;
        const std::string path = temp.path().toStdString() + "/app.socket-path";
        QVERIFY(si::read_rendezvous(path).empty());
        QVERIFY(si::write_rendezvous(path, "/run/user/1000/app.sock").has_value());
        QCOMPARE(si::read_rendezvous(path), std::string("/run/user/1000/app.sock"));
        struct stat status {};
        QCOMPARE(::lstat(path.c_str(), &status), 0);
        QCOMPARE(int(status.st_mode & 07777), 0600);
        QVERIFY(si::write_rendezvous(path, "/tmp/app-1000/app.sock").has_value());
        QCOMPARE(si::read_rendezvous(path), std::string("/tmp/app-1000/app.sock"));
        // A primary that cannot listen takes its name back.
        QVERIFY(si::write_rendezvous(path, "").has_value());
        QVERIFY(!QFileInfo::exists(QString::fromStdString(path)));
        // A symbolic link is not followed.
        const std::string elsewhere = temp.path().toStdString() + "/elsewhere";
        QCOMPARE(::symlink(elsewhere.c_str(), path.c_str()), 0);
        QVERIFY(si::read_rendezvous(path).empty());
    }

    void without_a_usable_runtime_dir_a_private_temp_folder_is_made() {
        QTemporaryDir temp;
        const std::string expected =
            temp.path().toStdString() + "/com.solvarinde.meet-" + std::to_string(::geteuid());
        QTemporaryDir open_runtime;
        // Held here: the list below keeps only a pointer into it.
        const QByteArray open_runtime_path = open_runtime.path().toLocal8Bit();
        ::chmod(open_runtime_path.constData(), 0755);
        for (const char* runtime : {static_cast<const char*>(nullptr), "", "relative/run",
                                    "/nonexistent/run", open_runtime_path.constData()}) {
            const std::string runtime_text = runtime ? runtime : "";
            const auto paths = si::locate(
                "com.solvarinde.meet", temp.path().toStdString() + "/profile",
                runtime ? runtime_text.c_str() : nullptr, temp.path().toLocal8Bit().constData());
            QVERIFY2(paths.has_value(), paths ? "" : paths.error().c_str());
            QCOMPARE(paths->directory, expected);
            QCOMPARE(paths->socket, expected + "/com.solvarinde.meet.sock");
        }
        struct stat status {};
        QCOMPARE(::lstat(expected.c_str(), &status), 0);
        QVERIFY(S_ISDIR(status.st_mode));
        QCOMPARE(int(status.st_mode & 07777), 0700);
        QCOMPARE(status.st_uid, ::geteuid());
    }

    void a_temp_folder_that_is_not_ours_alone_is_refused() {
        QTemporaryDir temp;
        const std::string base = temp.path().toStdString();

        const std::string loose = base + "/loose";
        QCOMPARE(::mkdir(loose.c_str(), 0700), 0);
        QCOMPARE(::chmod(loose.c_str(), 0755), 0);
        QVERIFY(!si::make_private_directory(loose).has_value());

        const std::string target = base + "/target";
        QCOMPARE(::mkdir(target.c_str(), 0700), 0);
        const std::string link = base + "/link";
        QCOMPARE(::symlink(target.c_str(), link.c_str()), 0);
        QVERIFY(!si::make_private_directory(link).has_value());

        const std::string file = base + "/file";
        QVERIFY(::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600)) == 0);
        QVERIFY(!si::make_private_directory(file).has_value());

        QVERIFY(si::make_private_directory(target).has_value());
        QVERIFY(si::make_private_directory(base + "/fresh").has_value());
        QVERIFY(!si::make_private_directory(base + "/missing/child").has_value());

        if (::geteuid() == 0) {
            const std::string foreign = base + "/foreign";
            QCOMPARE(::mkdir(foreign.c_str(), 0700), 0);
            QCOMPARE(::chown(foreign.c_str(), 65534, 65534), 0);
            const auto refused = si::make_private_directory(foreign);
            QVERIFY(!refused.has_value());
            QVERIFY(refused.error().find("another user") != std::string::npos);
        }
    }

    void a_socket_path_too_long_for_a_local_socket_is_refused() {
        QTemporaryDir temp;
        const auto paths = si::locate(std::string(120, 'x'), temp.path().toStdString(), nullptr,
                                      temp.path().toLocal8Bit().constData());
        QVERIFY(!paths.has_value());
    }

    // --- the lock ------------------------------------------------------------------------

    void exactly_one_holder_and_the_lock_is_not_inherited() {
        QTemporaryDir temp;
        const std::string path = temp.path().toStdString() + "/app.lock";
        auto first = si::PrimaryLock::try_acquire(path);
        QVERIFY(first.has_value() && first->has_value());
        auto second = si::PrimaryLock::try_acquire(path);
        QVERIFY(second.has_value());
        QVERIFY(!second->has_value());
        QCOMPARE(open_close_on_exec(path), std::optional<bool>(true));

        first->reset();
        auto third = si::PrimaryLock::try_acquire(path);
        QVERIFY(third.has_value() && third->has_value());
    }

    void a_killed_holder_leaves_the_lock_free() {
        QTemporaryDir temp;
        const std::string path = temp.path().toStdString() + "/app.lock";
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            auto lock = si::PrimaryLock::try_acquire(path);
            const char answer = lock && lock->has_value() ? 'y' : 'n';
            (void)::write(ready[1], &answer, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char answer = 0;
        QCOMPARE(::read(ready[0], &answer, 1), ssize_t(1));
        ::close(ready[0]);
        QCOMPARE(answer, 'y');
        auto held = si::PrimaryLock::try_acquire(path);
        QVERIFY(held.has_value() && !held->has_value());

        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        auto taken = si::PrimaryLock::try_acquire(path);
        QVERIFY(taken.has_value() && taken->has_value());
    }

    void a_lock_path_that_is_a_symbolic_link_is_an_error() {
        QTemporaryDir temp;
        const std::string link = temp.path().toStdString() + "/app.lock";
        QCOMPARE(::symlink("/tmp/elsewhere", link.c_str()), 0);
        QVERIFY(!si::PrimaryLock::try_acquire(link).has_value());
    }

    // --- a later launch's send -----------------------------------------------------------

    void the_frame_reaches_a_listener_whole() {
        QTemporaryDir temp;
        const std::string path = temp.path().toStdString() + "/app.sock";
        const int listener = listen_at(path);
        QVERIFY(listener >= 0);
        const std::string frame =
            shell::handover::encode({{"solvarinde-meet", "--open-url", "x"}, "/"});
        auto received = serve_once(listener, frame.size(),
                                   std::string(1, shell::handover::kAcknowledgement), true);
        QCOMPARE(si::send_frame(path, frame, kPatience), si::Delivery::Delivered);
        QCOMPARE(received.get(), frame);
        ::close(listener);
    }

    void only_the_acknowledgement_makes_a_delivery_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("hold");
        QTest::addColumn<int>("wait_ms");
        QTest::addColumn<si::Delivery>("expected");
        const QByteArray ack(1, shell::handover::kAcknowledgement);
        QTest::newRow("acknowledged, then closed")
            << ack << false << 10000 << si::Delivery::Delivered;
        QTest::newRow("acknowledged, connection kept open")
            << ack << true << 10000 << si::Delivery::Delivered;
        QTest::newRow("closed without a word")
            << QByteArray() << false << 10000 << si::Delivery::Closed;
        QTest::newRow("another byte") << QByteArray("y") << false << 10000 << si::Delivery::Closed;
        QTest::newRow("no answer until the sender gives up")
            << QByteArray() << true << 50 << si::Delivery::Unanswered;
        const QByteArray receipt(1, shell::handover::kReceipt);
        QTest::newRow("receipt, then acknowledged")
            << receipt + ack << false << 10000 << si::Delivery::Delivered;
        QTest::newRow("receipt, then closed")
            << receipt << false << 10000 << si::Delivery::Received;
        QTest::newRow("receipt, then nothing until the sender gives up")
            << receipt << true << 50 << si::Delivery::Received;
        QTest::newRow("receipt, then another byte")
            << receipt + "y" << false << 10000 << si::Delivery::Received;
        QTest::newRow("two receipts")
            << receipt + receipt << false << 10000 << si::Delivery::Received;
    }
    void only_the_acknowledgement_makes_a_delivery() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, hold);
        QFETCH(int, wait_ms);
        QFETCH(si::Delivery, expected);
        QTemporaryDir temp;
        const std::string path = temp.path().toStdString() + "/app.sock";
        const int listener = listen_at(path);
        QVERIFY(listener >= 0);
        const std::string frame = shell::handover::encode(
            {{"solvarinde-meet", "--open-url", "solvarinde://auth/done?token=t"}, "/"});
        auto received = serve_once(listener, frame.size(), answer.toStdString(), hold);
        QCOMPARE(si::send_frame(path, frame, std::chrono::milliseconds(wait_ms)), expected);
        // Whatever the answer, the listener had the whole frame: a sender that is not
        // acknowledged does not know whether it was taken.
        QCOMPARE(received.get(), frame);
        ::close(listener);
    }

    void nothing_listening_is_no_delivery() {
        QTemporaryDir temp;
        const std::string path = temp.path().toStdString() + "/app.sock";
        QCOMPARE(si::send_frame(path, "x", kPatience), si::Delivery::NoListener);
        // A socket file left behind by an instance that died: nobody accepts.
        const int listener = listen_at(path);
        QVERIFY(listener >= 0);
        ::close(listener);
        QVERIFY(QFileInfo::exists(QString::fromStdString(path)));
        QCOMPARE(si::send_frame(path, "x", kPatience), si::Delivery::NoListener);
    }

    // A later launch never runs beside a running instance that holds the lock: it hands over,
    // or gives up, or becomes the primary once the lock is free.
    //
    // Who holds which lock: nobody; a primary of this version, in another session (another
    // runtime folder), that names its socket beside the profile; or one of an earlier version in
    // this session, which holds only the session's lock and listens on the session's socket.
    void a_later_launch_hands_over_or_gives_up_data() {
        QTest::addColumn<int>("holder");
        QTest::addColumn<int>("primary");  // a Primary, or -1 for nothing listening
        QTest::addColumn<bool>("token");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QList<int>>("versions");  // of the frames the primary read
        QTest::newRow("the lock is free")
            << int(Holder::Nobody) << -1 << false << "primary" << QList<int>{};
        QTest::newRow("acknowledged") << int(Holder::OtherSession) << int(Primary::Answers) << false
                                      << "handed over" << QList<int>{1};
        QTest::newRow("acknowledged, with a token")
            << int(Holder::OtherSession) << int(Primary::Answers) << true << "handed over"
            << QList<int>{3};
        QTest::newRow("an instance that predates version 3")
            << int(Holder::OtherSession) << int(Primary::ClosesOnVersion3) << true << "handed over"
            << QList<int>{3, 2};
        QTest::newRow("an instance that predates version 2")
            << int(Holder::OtherSession) << int(Primary::ClosesOnVersion2) << true << "handed over"
            << QList<int>{3, 2, 1};
        // The link in it must be taken once: the receipt says the instance holds it.
        QTest::newRow("received, then closed before the acknowledgement: not sent again")
            << int(Holder::OtherSession) << int(Primary::TakesThenCloses) << true << "handed over"
            << QList<int>{3};
        QTest::newRow("the lock held, nobody listening")
            << int(Holder::OtherSession) << -1 << false << "gave up" << QList<int>{};
        QTest::newRow("stopped: it never reads")
            << int(Holder::OtherSession) << int(Primary::Stopped) << false << "gave up"
            << QList<int>{};
        QTest::newRow("closed unanswered, lock still held: not sent again")
            << int(Holder::OtherSession) << int(Primary::ClosesUnanswered) << false << "gave up"
            << QList<int>{1};
    }
    void a_later_launch_hands_over_or_gives_up() {
        QFETCH(int, holder);
        QFETCH(int, primary);
        QFETCH(bool, token);
        QFETCH(QString, expected);
        QFETCH(QList<int>, versions);
        QTemporaryDir temp;
        const std::string base = temp.path().toStdString();
        QCOMPARE(::mkdir((base + "/profile").c_str(), 0700), 0);
        QCOMPARE(::mkdir((base + "/session").c_str(), 0700), 0);
        QCOMPARE(::mkdir((base + "/other-session").c_str(), 0700), 0);
        const si::Paths paths{base + "/profile/app.lock", base + "/profile/app.socket-path",
                              base + "/session", base + "/session/app.sock",
                              base + "/session/app.lock"};
        std::optional<si::PrimaryLock> running;
        std::string listening_at;
        if (holder != int(Holder::Nobody)) {
            const bool other_session = holder == int(Holder::OtherSession);
            auto taken =
                si::PrimaryLock::try_acquire(other_session ? paths.lock : paths.session_lock);
            QVERIFY(taken && taken->has_value());
            running = std::move(**taken);
            listening_at = other_session ? base + "/other-session/app.sock" : paths.socket;
            if (other_session) {
                QVERIFY(si::write_rendezvous(paths.rendezvous, listening_at).has_value());
            }
        }
        std::optional<FakePrimary> fake;
        if (primary >= 0) {
            fake.emplace(listening_at, Primary(primary));
            QVERIFY(fake->listener >= 0);
        }
        Launch launch{{"solvarinde-meet", "--open-url", "solvarinde://auth/done?token=once"}, "/"};
        if (token) {
            launch.activation_token = "wl-token";
        }

        auto lookout = si::hand_over_or_lead(
            paths, launch, {std::chrono::milliseconds(400), std::chrono::milliseconds(10)});
        QVERIFY(lookout.has_value());
        QCOMPARE(QString::fromStdString(lookout_name(*lookout)), expected);
        if (auto* gave_up = std::get_if<si::GaveUp>(&*lookout)) {
            QVERIFY(gave_up->reason.find("not starting a second instance") != std::string::npos);
        }
        if (fake) {
            const std::vector<int> read = fake->received_versions();
            QCOMPARE(QList<int>(read.begin(), read.end()), versions);
        }
        if (std::holds_alternative<si::BecamePrimary>(*lookout)) {
            // Both locks are its own now: launches of either kind meet it.
            for (const std::string& lock : {paths.lock, paths.session_lock}) {
                auto again = si::PrimaryLock::try_acquire(lock);
                QVERIFY(again.has_value() && !again->has_value());
            }
        } else {
            // A launch that hands over holds no lock afterwards.
            auto free = si::PrimaryLock::try_acquire(paths.lock);
            QCOMPARE(free.has_value() && free->has_value(), holder != int(Holder::OtherSession));
        }
    }

    void the_peer_check_tells_users_apart() {
        int pair[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        QVERIFY(si::peer_is_current_user(pair[0]));
        ::close(pair[0]);
        ::close(pair[1]);
        QVERIFY(!si::peer_is_current_user(-1));

        if (::geteuid() != 0) {
            QSKIP("connecting as another user needs root");
        }
        QTemporaryDir temp;
        ::chmod(temp.path().toLocal8Bit().constData(), 0755);
        const std::string path = temp.path().toStdString() + "/open.sock";
        const int listener = listen_at(path);
        QVERIFY(listener >= 0);
        ::chmod(path.c_str(), 0777);
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
                ::_exit(2);
            }
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            const int connected =
                ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            char byte = 0;
            (void)::read(fd, &byte, 1);  // wait until the test has looked
            ::_exit(connected == 0 ? 0 : 3);
        }
        const int peer = ::accept(listener, nullptr, nullptr);
        QVERIFY(peer >= 0);
        QVERIFY(!si::peer_is_current_user(peer));
        ::close(peer);
        int status = 0;
        ::waitpid(child, &status, 0);
        QCOMPARE(WEXITSTATUS(status), 0);
        ::close(listener);
    }

    // --- the facility in the primary -----------------------------------------------------

    void the_primary_hands_launches_to_the_handler_and_links_to_the_deep_link_facility() {
        QTemporaryDir runtime;
        ::chmod(runtime.path().toLocal8Bit().constData(), 0700);
        ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().toStdString());
        ScopedEnv data("XDG_DATA_HOME", runtime.path().toStdString() + "/data");

        auto recorded = std::make_shared<Recorded>();
        QThread* gui = QThread::currentThread();
        shell::AppRuntime::Hooks hooks;
        hooks.facilities.push_back(shell::make_single_instance_facility(
            [recorded, gui](shell::AppHandle&, std::vector<std::string> arguments,
                            std::string directory) {
                if (recorded->running.fetch_add(1) != 0) {
                    recorded->overlapped.fetch_add(1);
                }
                QThread::msleep(20);
                {
                    std::lock_guard lock(recorded->mutex);
                    recorded->launches.push_back({std::move(arguments), std::move(directory)});
                    recorded->on_gui_thread.push_back(QThread::currentThread() == gui);
                }
                recorded->running.fetch_sub(1);
            }));
        hooks.facilities.push_back(shell::make_deep_link_facility());
        auto* guard = static_cast<shell::SingleInstanceFacility*>(hooks.facilities[0].get());
        shell::AppRuntime runtime_app(test_config("test.single.instance"), std::move(hooks));

        QVERIFY(runtime_app.prepare_facilities().has_value());
        QVERIFY(runtime_app.setup_facilities().has_value());
        QVERIFY(guard->listening());
        const std::string socket = runtime.path().toStdString() + "/test.single.instance.sock";
        struct stat status {};
        QCOMPARE(::stat(socket.c_str(), &status), 0);
        QVERIFY(S_ISSOCK(status.st_mode));
        QCOMPARE(int(status.st_mode & 077), 0);

        std::vector<std::vector<std::string>> deliveries;
        std::vector<bool> delivered_on_gui;
        runtime_app.deep_link().on_open_url([&](std::span<const url::Url> urls) {
            std::vector<std::string> hrefs;
            for (const url::Url& link : urls) {
                hrefs.push_back(link.href());
            }
            deliveries.push_back(hrefs);
            delivered_on_gui.push_back(QThread::currentThread() == gui);
        });

        // Each launch is acknowledged once the primary has taken it; a malformed message is not.
        const auto send = [&](const Launch& launch) {
            QCOMPARE(send_as_later_launch(socket, shell::handover::encode(launch)),
                     si::Delivery::Delivered);
        };
        const auto send_raw = [&](std::string_view raw) {
            QCOMPARE(send_as_later_launch(socket, raw), si::Delivery::Closed);
        };
        send({{"solvarinde-meet"}, "/first"});
        send_raw("not a hand-over at all");
        send_raw(bytes("\x7f\xff\xff\xff", 4));
        send({{"solvarinde-meet", "--open-url", "solvarinde://auth/done?token=a", "::no url",
               "file:///tmp/x"},
              "/"});
        send({{"solvarinde-meet", "solvarinde://auth/done?token=x"}, "/second"});
        send({{"solvarinde-meet", "--open-url", "%%% not a url"}, "/"});
        send({{"solvarinde-meet", "--open-url"}, "/"});

        QTRY_COMPARE_WITH_TIMEOUT(
            [&] {
                std::lock_guard lock(recorded->mutex);
                return recorded->launches.size();
            }(),
            std::size_t(3), 10000);
        // Every send above ended on the primary's answer, after it had dispatched the message
        // or dropped it: nothing else is on its way.

        std::lock_guard lock(recorded->mutex);
        // Plain launches reach the hand-over handler, in order, on worker threads, one at a time;
        // a deep link among plain arguments travels with them and nothing else. The flag without
        // a link (the desktop entry started from a menu) is a plain launch too.
        QCOMPARE(
            recorded->launches,
            (std::vector<Launch>{{{"solvarinde-meet"}, "/first"},
                                 {{"solvarinde-meet", "solvarinde://auth/done?token=x"}, "/second"},
                                 {{"solvarinde-meet", "--open-url"}, "/"}}));
        QCOMPARE(recorded->on_gui_thread, (std::vector<bool>{false, false, false}));
        QCOMPARE(recorded->overlapped.load(), 0);
        // --open-url launches are deep-link deliveries on the GUI thread: parsed texts only, as
        // one delivery; a launch none of whose texts parse leaves no trace.
        QCOMPARE(deliveries, (std::vector<std::vector<std::string>>{
                                 {"solvarinde://auth/done?token=a", "file:///tmp/x"}}));
        QCOMPARE(delivered_on_gui, std::vector<bool>{true});
        // Not started by a link.
        QVERIFY(!runtime_app.deep_link().current().has_value());
    }

    void a_second_guard_in_the_same_place_is_not_the_primary() {
        // Checked through the lock alone: a second prepare() would end this process.
        QTemporaryDir runtime;
        ::chmod(runtime.path().toLocal8Bit().constData(), 0700);
        ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().toStdString());
        ScopedEnv data("XDG_DATA_HOME", runtime.path().toStdString() + "/data");
        shell::AppRuntime::Hooks hooks;
        hooks.facilities.push_back(shell::make_single_instance_facility({}));
        shell::AppRuntime runtime_app(test_config("test.second"), std::move(hooks));
        QVERIFY(runtime_app.prepare_facilities().has_value());
        const auto taken =
            si::PrimaryLock::try_acquire(runtime.path().toStdString() + "/test.second.lock");
        QVERIFY(taken.has_value());
        QVERIFY(!taken->has_value());
    }

    // A later launch of another session (su, ssh, a cleaned environment: another runtime folder,
    // or none) meets the primary through the profile: the lock there is held, and the file
    // beside it names the primary's socket.
    void a_later_launch_of_another_session_meets_the_primary() {
        QTemporaryDir runtime;
        ::chmod(runtime.path().toLocal8Bit().constData(), 0700);
        ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().toStdString());
        ScopedEnv data("XDG_DATA_HOME", runtime.path().toStdString() + "/data");
        auto handed_over = std::make_shared<std::atomic<int>>(0);
        shell::AppRuntime::Hooks hooks;
        hooks.facilities.push_back(shell::make_single_instance_facility(
            [handed_over](shell::AppHandle&, std::vector<std::string>, std::string) {
                handed_over->fetch_add(1);
            }));
        shell::AppRuntime runtime_app(test_config("test.sessions"), std::move(hooks));
        QVERIFY(runtime_app.prepare_facilities().has_value());
        QVERIFY(runtime_app.setup_facilities().has_value());
        const std::string profile = runtime.path().toStdString() + "/data/test.sessions";
        QCOMPARE(si::read_rendezvous(profile + "/test.sessions.socket-path"),
                 runtime.path().toStdString() + "/test.sessions.sock");

        QTemporaryDir other;
        QTemporaryDir other_runtime;
        ::chmod(other_runtime.path().toLocal8Bit().constData(), 0700);
        for (const std::optional<std::string>& session :
             {std::optional<std::string>(other_runtime.path().toStdString()),
              std::optional<std::string>()}) {
            const auto paths =
                si::locate("test.sessions", profile, session ? session->c_str() : nullptr,
                           other.path().toLocal8Bit().constData());
            QVERIFY2(paths.has_value(), paths ? "" : paths.error().c_str());
            QVERIFY(paths->socket.find(runtime.path().toStdString()) != 0);
            auto looked = std::async(std::launch::async, [&] {
                return si::hand_over_or_lead(*paths, {{"solvarinde-meet"}, "/"},
                                             {kPatience, std::chrono::milliseconds(10)});
            });
            while (looked.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
                QTest::qWait(1);
            }
            const auto lookout = looked.get();
            QVERIFY(lookout.has_value());
            QCOMPARE(QString::fromStdString(lookout_name(*lookout)), QString("handed over"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(handed_over->load(), 2, 10000);
    }

    void a_stale_socket_is_replaced_by_the_new_primary() {
        QTemporaryDir runtime;
        ::chmod(runtime.path().toLocal8Bit().constData(), 0700);
        ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().toStdString());
        ScopedEnv data("XDG_DATA_HOME", runtime.path().toStdString() + "/data");
        const std::string socket = runtime.path().toStdString() + "/test.stale.sock";
        const int old = listen_at(socket);
        QVERIFY(old >= 0);
        ::close(old);  // the crashed primary's socket stays behind

        auto handed_over = std::make_shared<std::atomic<int>>(0);
        shell::AppRuntime::Hooks hooks;
        hooks.facilities.push_back(shell::make_single_instance_facility(
            [handed_over](shell::AppHandle&, std::vector<std::string>, std::string) {
                handed_over->fetch_add(1);
            }));
        shell::AppRuntime runtime_app(test_config("test.stale"), std::move(hooks));
        QVERIFY(runtime_app.prepare_facilities().has_value());
        QVERIFY(runtime_app.setup_facilities().has_value());
        QCOMPARE(send_as_later_launch(socket, shell::handover::encode({{"p"}, "/"})),
                 si::Delivery::Delivered);
        QTRY_COMPARE_WITH_TIMEOUT(handed_over->load(), 1, 10000);
    }

    // Only a frame of version 3 gets the receipt before the acknowledgement: a later launch of
    // an earlier version would take it for a refusal and send its launch again.
    void the_primary_answers_each_version_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<QByteArray>("answer");
        const QByteArray ack(1, shell::handover::kAcknowledgement);
        QTest::newRow("version 1") << 1 << ack;
        QTest::newRow("version 2") << 2 << ack;
        QTest::newRow("version 3") << 3 << QByteArray(1, shell::handover::kReceipt) + ack;
    }
    void the_primary_answers_each_version() {
        QFETCH(int, version);
        QFETCH(QByteArray, answer);
        QTemporaryDir runtime;
        ::chmod(runtime.path().toLocal8Bit().constData(), 0700);
        ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().toStdString());
        ScopedEnv data("XDG_DATA_HOME", runtime.path().toStdString() + "/data");
        auto handed_over = std::make_shared<std::atomic<int>>(0);
        shell::AppRuntime::Hooks hooks;
        hooks.facilities.push_back(shell::make_single_instance_facility(
            [handed_over](shell::AppHandle&, std::vector<std::string>, std::string) {
                handed_over->fetch_add(1);
            }));
        shell::AppRuntime runtime_app(test_config("test.answers"), std::move(hooks));
        QVERIFY(runtime_app.prepare_facilities().has_value());
        QVERIFY(runtime_app.setup_facilities().has_value());

        Launch launch{{"solvarinde-meet"}, "/"};
        launch.startup_id = "launcher_TIME5";
        const std::vector<std::string> frames = shell::handover::frames_newest_first(launch);
        const std::string frame = frames[std::size_t(3 - version)];
        const std::string socket = runtime.path().toStdString() + "/test.answers.sock";
        auto exchanged = std::async(std::launch::async, [socket, frame] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, socket.c_str(), socket.size() + 1);
            std::string answer;
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::write(fd, frame.data(), frame.size()) == ssize_t(frame.size())) {
                answer = read_to_end(fd);  // the primary closes after its acknowledgement
            }
            ::close(fd);
            return answer;
        });
        while (exchanged.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            QTest::qWait(1);
        }
        const std::string got = exchanged.get();
        QCOMPARE(QByteArray(got.data(), qsizetype(got.size())), answer);
        QTRY_COMPARE_WITH_TIMEOUT(handed_over->load(), 1, 10000);
    }

    void without_a_place_for_the_guard_the_program_runs_on() {
        QTemporaryDir home;
        ScopedEnv data("XDG_DATA_HOME", home.path().toStdString());
        ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
        ScopedEnv temp("TMPDIR", std::string("/proc/version/no-such-place"));
        shell::AppRuntime::Hooks hooks;
        hooks.facilities.push_back(shell::make_single_instance_facility({}));
        auto* guard = static_cast<shell::SingleInstanceFacility*>(hooks.facilities[0].get());
        shell::AppRuntime runtime_app(test_config("test.nowhere"), std::move(hooks));
        QVERIFY(runtime_app.prepare_facilities().has_value());
        QVERIFY(runtime_app.setup_facilities().has_value());
        QVERIFY(!guard->listening());
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "test_single_instance.moc"
