// PulseAudio (or PipeWire's PulseAudio service) through libpulse. Each call
// runs its own single-threaded main loop on the caller's thread, stepped by
// hand so that every wait is bounded by the call's deadline: a sound server
// that accepts the connection and then stops answering costs `limit`, never
// more.
#include "platform/audio_devices.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/utf8.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

struct MainloopFree {
    void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
using MainloopPtr = std::unique_ptr<pa_mainloop, MainloopFree>;

struct ContextClose {
    void operator()(pa_context* context) const
    {
        // No callback may run into the listing state once it is gone.
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};
using ContextPtr = std::unique_ptr<pa_context, ContextClose>;

struct OperationUnref {
    void operator()(pa_operation* operation) const { pa_operation_unref(operation); }
};
using OperationPtr = std::unique_ptr<pa_operation, OperationUnref>;

// Filled by the callbacks while the loop runs; outlives the context.
struct Listing {
    AudioDirection direction = AudioDirection::Microphones;
    bool server_info_done = false;
    std::optional<std::string> default_name; // none: no default known
    bool list_done = false;
    bool list_failed = false;
    std::vector<AudioDevice> devices;
    std::vector<std::string> endpoint_names; // the sink or source name of each device
};

const char timeout_text[] = "Le serveur de son ne répond pas.";

// Steps the loop until `done` holds. False when the deadline passes first or
// the loop itself fails.
template <typename Done>
bool run_until(pa_mainloop* loop, Clock::time_point deadline, Done done)
{
    while (!done()) {
        const auto now = Clock::now();
        if (now >= deadline)
            return false;
        const auto left_us = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
        // A zero wait would spin; the deadline check above ends the loop.
        const int wait_us = static_cast<int>(std::clamp<long long>(left_us, 1, INT_MAX));
        if (pa_mainloop_prepare(loop, wait_us) < 0 || pa_mainloop_poll(loop) < 0
            || pa_mainloop_dispatch(loop) < 0)
            return false;
    }
    return true;
}

bool is_readable_text(const char* text)
{
    return text != nullptr && pa_utf8_valid(text) != nullptr;
}

// An endpoint whose current port reports nothing plugged in (headphones
// pulled out, a screen without sound) is not one the user can record.
template <typename PortInfo>
bool is_unplugged(const PortInfo* active_port)
{
    return active_port != nullptr && active_port->available == PA_PORT_AVAILABLE_NO;
}

void on_server_info(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* listing = static_cast<Listing*>(userdata);
    listing->server_info_done = true;
    if (info == nullptr)
        return;
    const char* name = listing->direction == AudioDirection::Microphones ? info->default_source_name
                                                                          : info->default_sink_name;
    if (name != nullptr && *name != '\0')
        listing->default_name = name;
}

void on_source(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    auto* listing = static_cast<Listing*>(userdata);
    if (eol != 0) {
        listing->list_done = true;
        listing->list_failed = eol < 0;
        return;
    }
    // A monitor source replays an output; it is listed with the outputs.
    if (info->monitor_of_sink != PA_INVALID_INDEX || is_unplugged(info->active_port))
        return;
    if (!is_readable_text(info->name) || !is_readable_text(info->description))
        return;
    listing->devices.push_back(AudioDevice {info->name, info->description, false});
    listing->endpoint_names.emplace_back(info->name);
}

void on_sink(pa_context*, const pa_sink_info* info, int eol, void* userdata)
{
    auto* listing = static_cast<Listing*>(userdata);
    if (eol != 0) {
        listing->list_done = true;
        listing->list_failed = eol < 0;
        return;
    }
    // OBS records an output through its monitor source; a sink without one
    // cannot be recorded.
    if (info->monitor_source == PA_INVALID_INDEX || is_unplugged(info->active_port))
        return;
    if (!is_readable_text(info->name) || !is_readable_text(info->description)
        || !is_readable_text(info->monitor_source_name))
        return;
    listing->devices.push_back(AudioDevice {info->monitor_source_name, info->description, false});
    listing->endpoint_names.emplace_back(info->name);
}

std::string pulse_error_text(pa_context* context)
{
    return pa_strerror(pa_context_errno(context));
}

} // namespace

std::expected<std::vector<AudioDevice>, std::string> read_audio_devices(AudioDirection direction,
                                                                        std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    Listing listing;
    listing.direction = direction;

    MainloopPtr loop(pa_mainloop_new());
    if (!loop)
        return std::unexpected(std::string("Impossible de préparer la liste des périphériques audio."));
    ContextPtr context(pa_context_new(pa_mainloop_get_api(loop.get()), "Morvela"));
    if (!context)
        return std::unexpected(std::string("Impossible de préparer la liste des périphériques audio."));

    // No autospawn: listing devices must not start a sound server, and a
    // spawn would also escape the deadline.
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return std::unexpected("Serveur de son injoignable : " + pulse_error_text(context.get()));
    pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
    const bool settled = run_until(loop.get(), deadline, [&] {
        state = pa_context_get_state(context.get());
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (state != PA_CONTEXT_READY) {
        if (!settled && PA_CONTEXT_IS_GOOD(state))
            return std::unexpected(std::string(timeout_text));
        return std::unexpected("Serveur de son injoignable : " + pulse_error_text(context.get()));
    }

    OperationPtr server_info(pa_context_get_server_info(context.get(), on_server_info, &listing));
    OperationPtr list(direction == AudioDirection::Microphones
            ? pa_context_get_source_info_list(context.get(), on_source, &listing)
            : pa_context_get_sink_info_list(context.get(), on_sink, &listing));
    if (!server_info || !list)
        return std::unexpected("Liste des périphériques audio illisible : " + pulse_error_text(context.get()));
    const bool answered = run_until(loop.get(), deadline, [&] {
        return (listing.server_info_done && listing.list_done)
            || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context.get()));
    });
    if (!answered)
        return std::unexpected(std::string(timeout_text));
    if (!listing.list_done || listing.list_failed)
        return std::unexpected("Liste des périphériques audio illisible : " + pulse_error_text(context.get()));

    // The default is the endpoint the server names, matched exactly; an
    // output's id is its monitor's name, so the match uses the sink's name.
    if (listing.default_name)
        for (std::size_t i = 0; i < listing.devices.size(); ++i)
            listing.devices[i].is_default = listing.endpoint_names[i] == *listing.default_name;
    return std::move(listing.devices);
}
