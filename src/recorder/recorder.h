// The recording worker: one long-lived thread that alone drives OBS. The
// window sends it commands and drains its events; both travel over channels.
//
//     RecorderHandle recorder = spawn_recorder(context.repaint);   // once, for the whole run
//     recorder.commands.send(RecorderCommand{RecorderCommand::Start{request}});
//     while (auto event = recorder.events.try_receive()) ...       // every frame, never waiting
//     recorder.commands.send(RecorderCommand{RecorderCommand::MarkerMoment{}});
//     recorder.commands.send(RecorderCommand{RecorderCommand::Stop{}});
//
// Every Start or Resume the worker takes up ends with exactly one Finished or
// Failed. Stop and markers are applied only during a recording (ignored
// while idle); commands sent while the worker is starting wait in the channel
// and are applied as soon as the recording runs.
//
// Closing the window. A recording outlives the program (OBS is a process of
// its own), and a closed command channel counts as Stop during a recording,
// so the worker then stops OBS's recording and finishes the session. That
// takes up to about two and a half minutes when OBS is slow, so the program
// must not end under the worker's feet (returning from main would cut the
// stop short and run static destructors beside a live thread). The window
// therefore ends the worker this way, from App::on_exit:
//
//     bool done = finish_recorder(recorder, recorder_exit_bound(RecorderLimits{}));
//     // false: the worker is still busy (it was in a long start); the thread
//     // is left detached and the caller should end the process with
//     // std::quick_exit rather than return from main.
//
// The repaint handle given to spawn_recorder stays safe to use from the
// worker after the window has gone (it then does nothing).
#pragma once

#include "sync/event_sink.h"
#include "obs/encoder_probe.h"
#include "obs/profile.h"
#include "obs/ws.h"
#include "platform/monitors.h"
#include "recorder/health.h"
#include "recorder/recording_status.h"
#include "session/kinds.h"
#include "session/session.h"
#include "sync/channel.h"
#include "sync/variant_record.h"
#include "sync/worker_thread.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// What a Start asks for.
struct StartRequest {
    std::filesystem::path obs_exe;          // <root>/bin/64bit/<exe> of the program's OBS copy
    std::string session_name;               // as typed; the worker cleans it and makes it unique
    std::filesystem::path recordings_dir;   // the day folder is made in it; the profiles point to it
    std::optional<Monitor> monitor;         // the screen to record; none: OBS's default, canvas 1920 x 1080
    std::optional<std::string> mic_device;    // audio device id; none: the system's default
    std::optional<std::string> output_device; // audio device id; none: the system's default
    bool sound_test = false;                // a 10 s test into the temporary folder instead of a session
    Quality quality = Quality::Standard;    // the OBS profile and the session's stored word
    VisioKind visio = VisioKind::Zoom;      // the meeting software, for its sound and the session
};

// Window to worker.
struct RecorderCommand {
    struct Start {
        StartRequest request;
    };
    struct Stop {};
    // A marker's time is that of the press, not of the moment the worker
    // takes the command up (it may be busy with OBS for a while).
    struct MarkerMoment {
        std::chrono::steady_clock::time_point pressed_at = std::chrono::steady_clock::now();
    };
    struct MarkerGuest {
        std::chrono::steady_clock::time_point pressed_at = std::chrono::steady_clock::now();
    };
    // Take over a recording an earlier run of the program left running in OBS.
    struct Resume {
        std::filesystem::path obs_exe;
        std::filesystem::path recordings_dir;
    };

    std::variant<Start, Stop, MarkerMoment, MarkerGuest, Resume> value;

};

// Worker to window.
struct RecorderEvent {
    struct Progress {
        std::string text; // a step of the start or the resume
    };
    struct Warning {
        std::string text; // a notice that does not stop the recording; also in the session's warnings
    };
    // Once when a recording starts or is resumed, then at every status tick
    // at which OBS reports an active recording.
    struct Status {
        RecordingStatus status;
    };
    struct Levels {
        InputLevels levels;
    };
    struct MarkerAdded {
        std::chrono::milliseconds elapsed{0}; // the marker's time in the video
        uint64_t count = 0;                   // markers of this kind in the session now
        MarkerKind kind = MarkerKind::Moment;
    };
    struct Stopping {};
    struct Finished {
        std::filesystem::path video; // full path of the video OBS wrote
    };
    struct Failed {
        std::string text; // ready to show
    };

    std::variant<Progress, Warning, Status, Levels, MarkerAdded, Stopping, Finished, Failed> value;

};

// Every wait the worker makes. The defaults are the program's; tests shorten them.
struct RecorderLimits {
    ObsLimits obs;             // the obs-websocket client's own limits
    EncoderProbeLimits probe;  // the run of OBS that only writes its log
    std::chrono::milliseconds connect_at_start{60000};  // retrying refused connections after a launch
    std::chrono::milliseconds connect_at_resume{20000}; // the same at a resume, and to reconnect mid-recording
    std::chrono::milliseconds connect_retry_pause{500};
    std::chrono::milliseconds wait_started{30000}; // for OBS to confirm the start
    std::chrono::milliseconds wait_stopped{120000}; // for OBS to confirm the stop
    std::chrono::milliseconds close_after_failed_start{10000}; // close_obs time-out
    std::chrono::milliseconds close_after_recording{30000};    // close_obs time-out once a recording ended
    std::chrono::milliseconds pump{40};             // one read of OBS's events in the loop
    std::chrono::milliseconds pump_error_pause{40};
    std::chrono::milliseconds status_tick{500};
    std::chrono::milliseconds sound_test_length{10000};
};

// How the worker reaches OBS.
struct RecorderOptions {
    uint16_t obs_port = 4455; // OBS's WebSocket server on 127.0.0.1; written into OBS's settings
    RecorderLimits limits;
};

// What the worker sends through: every event is followed by a repaint request.
using RecorderEventSink = EventSink<RecorderEvent>;

// The window's ends of the worker's channels, and the worker itself.
struct RecorderHandle {
    Sender<RecorderCommand> commands;
    Receiver<RecorderEvent> events;
    WorkerThread thread;
};

// Creates both channels and starts the worker.
RecorderHandle spawn_recorder(RepaintHandle repaint, RecorderOptions options = {});

// The worker thread's body: recorder_worker, until the command channel closes.
void recorder_thread_main(Receiver<RecorderCommand> commands, RecorderEventSink sink, RecorderOptions options);

// The idle loop: waits for commands, runs the start and resume roads, and
// returns once the command channel is closed (every sender gone).
void recorder_worker(Receiver<RecorderCommand>& commands, const RecorderEventSink& sink,
                     const RecorderOptions& options);

// Ends the worker for the program's exit: drops the window's command sender
// (which stops a running recording and finishes its session) and waits at
// most `bound` for the worker to return. True when it did.
bool finish_recorder(RecorderHandle& handle, std::chrono::milliseconds bound);

// How long a worker may take to end a running recording once the window is
// gone: the longest status read, the stop request and its confirmation, and
// OBS's close with its forced end.
std::chrono::milliseconds recorder_exit_bound(const RecorderLimits& limits);
