/*
 * Holds the state shared by every repaint handle; each request and each close take the target's
 * mutex, so once close returns no wake is still running.
 */
#include "sync/repaint.h"

RepaintTarget open_repaint_target(std::function<void()> wake)
{
    auto target = std::make_shared<RepaintTargetState>();
    target->wake = std::move(wake);
    return target;
}

void close_repaint_target(const RepaintTarget& target)
{
    if (!target)
        return;
    std::lock_guard lock(target->mutex);
    target->open = false;
}

void RepaintHandle::request_repaint() const
{
    if (!target_)
        return;
    std::lock_guard lock(target_->mutex);
    // An empty wake function is skipped, not called.
    if (target_->open && target_->wake)
        target_->wake();
}
