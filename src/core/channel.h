#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace korvane {

// What a non-blocking receive found.
enum class RecvStatus { empty, ready, disconnected };

template <class T>
struct Received {
    RecvStatus status = RecvStatus::empty;
    std::optional<T> value;  // set when status is ready
};

namespace detail {
template <class T>
struct OneshotState {
    std::mutex mutex;
    std::optional<T> value;
    bool sender_gone = false;
    bool taken = false;
};
}  // namespace detail

// The sending half of a one-shot channel: a worker sends at most one value. Dropping it unsent
// tells the receiver that the worker ended without a result.
template <class T>
class OneshotSender {
public:
    explicit OneshotSender(std::shared_ptr<detail::OneshotState<T>> state) : state_(std::move(state)) {}
    OneshotSender(OneshotSender&&) noexcept = default;
    OneshotSender& operator=(OneshotSender&& other) noexcept {
        release();
        state_ = std::move(other.state_);
        return *this;
    }
    OneshotSender(const OneshotSender&) = delete;
    OneshotSender& operator=(const OneshotSender&) = delete;
    ~OneshotSender() { release(); }

    void send(T value) {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            state_->value = std::move(value);
        }
        release();
    }

private:
    void release() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->sender_gone = true;
        state_.reset();
    }
    std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
class OneshotReceiver {
public:
    OneshotReceiver() = default;
    explicit OneshotReceiver(std::shared_ptr<detail::OneshotState<T>> state) : state_(std::move(state)) {}

    // Never blocks. After it reports ready or disconnected the channel stays disconnected.
    Received<T> try_recv() {
        if (!state_) return {RecvStatus::disconnected, std::nullopt};
        std::lock_guard lock(state_->mutex);
        if (state_->value) {
            Received<T> r{RecvStatus::ready, std::move(state_->value)};
            state_->value.reset();
            state_->taken = true;
            return r;
        }
        if (state_->sender_gone || state_->taken) return {RecvStatus::disconnected, std::nullopt};
        return {RecvStatus::empty, std::nullopt};
    }

    bool valid() const { return state_ != nullptr; }

private:
    std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot_channel() {
    auto state = std::make_shared<detail::OneshotState<T>>();
    return {OneshotSender<T>(state), OneshotReceiver<T>(state)};
}

// A bounded multi-producer queue: a send to a full queue drops the value and reports it, so a
// producer never waits on a slow consumer.
template <class T>
class BoundedChannel {
public:
    explicit BoundedChannel(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

    bool try_send(T value) {
        {
            std::lock_guard lock(mutex_);
            if (closed_ || queue_.size() >= capacity_) return false;
            queue_.push_back(std::move(value));
        }
        ready_.notify_one();
        return true;
    }

    std::optional<T> try_recv() {
        std::lock_guard lock(mutex_);
        return pop_locked();
    }

    // Waits at most `timeout`; nothing when it times out or the channel is closed and empty.
    std::optional<T> recv_for(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, timeout, [&] { return closed_ || !queue_.empty(); });
        return pop_locked();
    }

    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }

    bool closed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }

private:
    std::optional<T> pop_locked() {
        if (queue_.empty()) return std::nullopt;
        T v = std::move(queue_.front());
        queue_.pop_front();
        return v;
    }

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> queue_;
    bool closed_ = false;
};

// Starts `job` on a detached thread. An exception escaping the job is logged, never std::terminate.
// A thread that cannot start aborts the process with "failed to spawn thread".
void spawn_worker(const char* name, std::move_only_function<void()> job);

}  // namespace korvane
