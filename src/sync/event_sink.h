// What a worker reports through: each event goes on the worker's channel and
// is followed by a repaint request, so the window drains it at its next frame.
//
//     EventSink<JobEvent> sink{std::move(sender), repaint};
//     if (!sink.send(JobEvent{...}))
//         return;                        // the window no longer listens
//
// Copyable; any thread may send.
#pragma once

#include "sync/channel.h"
#include "sync/repaint.h"

#include <utility>

template <typename Event>
struct EventSink {
    Sender<Event> sender;
    RepaintHandle repaint;

    // Sends the event, then asks for a repaint in every case. False when the
    // receiver is gone (the event is dropped): the worker should end.
    bool send(Event event) const
    {
        bool delivered = sender.send(std::move(event));
        repaint.request_repaint();
        return delivered;
    }
};
