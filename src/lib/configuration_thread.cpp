#include "lib/configuration_thread.h"

#include <pthread.h>

#include <cstring>
#include <optional>

namespace app {

namespace {

struct Job {
    const ConfigurationFactory* factory;
    std::optional<shell::Result<shell::Config>> result;
};

void* create_configuration(void* argument) {
    auto* job = static_cast<Job*>(argument);
    job->result = (*job->factory)();
    return nullptr;
}

}  // namespace

std::expected<shell::Config, ConfigurationFailure> create_on_configuration_thread(
    const ConfigurationFactory& factory) {
    Job job{&factory, std::nullopt};

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int error = pthread_attr_setstacksize(&attributes, kConfigurationStackSize);
    pthread_t thread{};
    if (error == 0) {
        error = pthread_create(&thread, &attributes, create_configuration, &job);
    }
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        return std::unexpected(ConfigurationFailure{
            ConfigurationFailure::Kind::ThreadNotStarted,
            "unable to create thread with 8MiB stack: " + std::string(std::strerror(error))});
    }
    pthread_join(thread, nullptr);

    if (!job.result || !*job.result) {
        return std::unexpected(ConfigurationFailure{
            ConfigurationFailure::Kind::CreationFailed,
            job.result ? job.result->error() : std::string("no configuration was produced")});
    }
    return std::move(**job.result);
}

}  // namespace app
