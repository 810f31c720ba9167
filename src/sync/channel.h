// An unbounded multi-producer channel: the only way workers and the interface
// thread talk to each other.
//
//   auto [tx, rx] = make_channel<Event>();
//   std::jthread worker([tx = std::move(tx)] { tx.send(Event{...}); });
//   while (auto event = rx.try_receive()) handle(*event);
//
// Senders are copyable; the channel reads as closed to the receiver once every
// sender is gone and the queue is empty. A send fails (returns false) once the
// receiver is gone, so a worker can stop when nobody listens any more.
// Sending never blocks. Any thread may send; one thread receives.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace channel_detail {

template <typename T>
struct Shared {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    int senders = 0;
    bool receiver_alive = true;
};

} // namespace channel_detail

enum class ReceiveStatus { Value, Empty, Closed };

template <typename T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared))
    {
        std::lock_guard lock(shared_->mutex);
        ++shared_->senders;
    }
    Sender(const Sender& other) : Sender(other.shared_ ? Sender(other.shared_) : Sender()) {}
    Sender(Sender&& other) noexcept : shared_(std::move(other.shared_)) {}
    Sender& operator=(Sender other) noexcept
    {
        std::swap(shared_, other.shared_);
        return *this;
    }
    ~Sender() { release(); }

    // Queues the value; false when the receiver is gone (the value is dropped).
    bool send(T value) const
    {
        if (!shared_)
            return false;
        {
            std::lock_guard lock(shared_->mutex);
            if (!shared_->receiver_alive)
                return false;
            shared_->queue.push_back(std::move(value));
        }
        shared_->ready.notify_one();
        return true;
    }

    bool is_connected() const
    {
        if (!shared_)
            return false;
        std::lock_guard lock(shared_->mutex);
        return shared_->receiver_alive;
    }

    // Drops this end early, as the destructor would.
    void release()
    {
        if (!shared_)
            return;
        {
            std::lock_guard lock(shared_->mutex);
            --shared_->senders;
        }
        shared_->ready.notify_all();
        shared_.reset();
    }

private:
    std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <typename T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) {}
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    Receiver(Receiver&& other) noexcept : shared_(std::move(other.shared_)) {}
    Receiver& operator=(Receiver&& other) noexcept
    {
        if (this != &other) {
            close();
            shared_ = std::move(other.shared_);
        }
        return *this;
    }
    ~Receiver() { close(); }

    // Takes the next value without waiting; nothing when the queue is empty
    // (whether or not the channel is closed: see is_closed).
    std::optional<T> try_receive()
    {
        T value;
        if (poll(value) == ReceiveStatus::Value)
            return value;
        return std::nullopt;
    }

    // Takes the next value without waiting and tells an empty queue from a
    // closed channel.
    ReceiveStatus poll(T& out)
    {
        if (!shared_)
            return ReceiveStatus::Closed;
        std::lock_guard lock(shared_->mutex);
        return take_locked(out);
    }

    // Waits at most `timeout` for a value.
    ReceiveStatus receive_for(T& out, std::chrono::milliseconds timeout)
    {
        if (!shared_)
            return ReceiveStatus::Closed;
        std::unique_lock lock(shared_->mutex);
        shared_->ready.wait_for(lock, timeout,
                                [&] { return !shared_->queue.empty() || shared_->senders == 0; });
        return take_locked(out);
    }

    // Waits for a value; nothing once the channel is closed and drained.
    std::optional<T> receive()
    {
        if (!shared_)
            return std::nullopt;
        std::unique_lock lock(shared_->mutex);
        shared_->ready.wait(lock, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
        T value;
        if (take_locked(value) == ReceiveStatus::Value)
            return value;
        return std::nullopt;
    }

    bool is_closed() const
    {
        if (!shared_)
            return true;
        std::lock_guard lock(shared_->mutex);
        return shared_->senders == 0 && shared_->queue.empty();
    }

    // Drops this end: later sends fail and the queued values are discarded.
    void close()
    {
        if (!shared_)
            return;
        {
            std::lock_guard lock(shared_->mutex);
            shared_->receiver_alive = false;
            shared_->queue.clear();
        }
        shared_.reset();
    }

private:
    ReceiveStatus take_locked(T& out)
    {
        if (!shared_->queue.empty()) {
            out = std::move(shared_->queue.front());
            shared_->queue.pop_front();
            return ReceiveStatus::Value;
        }
        return shared_->senders == 0 ? ReceiveStatus::Closed : ReceiveStatus::Empty;
    }

    std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <typename T>
struct Channel {
    Sender<T> sender;
    Receiver<T> receiver;
};

template <typename T>
Channel<T> make_channel()
{
    auto shared = std::make_shared<channel_detail::Shared<T>>();
    return Channel<T>{Sender<T>(shared), Receiver<T>(shared)};
}
