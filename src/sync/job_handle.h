// What the window keeps of a running cancellable job (a transcription, an AI
// formatting): the receiving end of the job's events, the job's stop request
// and its thread, which the program's exit waits for a bounded time.
//
//     JobHandle<AnalysisEvent> job = start_analysis_job(params, repaint);
//     while (auto event = job.events.try_receive()) show(*event);   // once per frame
//     job.cancel.raise();                                            // "Annuler"
//
// Dropping the handle closes the channel: the job then stops at its next send.
#pragma once

#include "sync/cancel_flag.h"
#include "sync/channel.h"
#include "sync/worker_thread.h"

template <typename Event>
struct JobHandle {
    Receiver<Event> events;
    CancelFlag cancel;
    WorkerThread thread;
};
