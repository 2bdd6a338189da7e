#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/result.h"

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
    std::condition_variable done;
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
        // Declared before the lock, so a state whose receiver has gone is freed after the unlock.
        auto state = std::move(state_);
        {
            std::lock_guard lock(state->mutex);
            state->sender_gone = true;
        }
        state->done.notify_all();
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

    // Waits until the value is there or the sender has gone; try_recv then returns at once.
    void wait() const {
        if (!state_) return;
        std::unique_lock lock(state_->mutex);
        state_->done.wait(lock, [&] { return state_->sender_gone || state_->taken; });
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

enum class SendStatus { sent, full, disconnected };

namespace detail {
template <class T>
struct BoundedState {
    explicit BoundedState(std::size_t cap) : capacity(cap == 0 ? 1 : cap) {}
    const std::size_t capacity;
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    bool sender_gone = false;
    bool receiver_gone = false;
};
}  // namespace detail

// The sending end of a bounded channel. A send never waits: a full queue keeps what it holds and
// drops the new value, so a producer is never held up by a slow consumer. Dropping the end tells
// the receiver that no more values will come.
template <class T>
class BoundedSender {
public:
    BoundedSender() = default;
    explicit BoundedSender(std::shared_ptr<detail::BoundedState<T>> state) : state_(std::move(state)) {}
    BoundedSender(BoundedSender&& other) noexcept = default;
    BoundedSender& operator=(BoundedSender&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    BoundedSender(const BoundedSender&) = delete;
    BoundedSender& operator=(const BoundedSender&) = delete;
    ~BoundedSender() { release(); }

    SendStatus try_send(T value) {
        if (!state_) return SendStatus::disconnected;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->receiver_gone) return SendStatus::disconnected;
            if (state_->queue.size() >= state_->capacity) return SendStatus::full;
            state_->queue.push_back(std::move(value));
        }
        state_->ready.notify_one();
        return SendStatus::sent;
    }

    void reset() { release(); }
    explicit operator bool() const { return state_ != nullptr; }

private:
    void release() {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            state_->sender_gone = true;
        }
        state_->ready.notify_all();
        state_.reset();
    }
    std::shared_ptr<detail::BoundedState<T>> state_;
};

// The receiving end. Dropping it frees the values still queued and makes every later send fail
// as disconnected, so the producer learns that nobody reads any more.
template <class T>
class BoundedReceiver {
public:
    BoundedReceiver() = default;
    explicit BoundedReceiver(std::shared_ptr<detail::BoundedState<T>> state) : state_(std::move(state)) {}
    BoundedReceiver(BoundedReceiver&& other) noexcept = default;
    BoundedReceiver& operator=(BoundedReceiver&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    BoundedReceiver(const BoundedReceiver&) = delete;
    BoundedReceiver& operator=(const BoundedReceiver&) = delete;
    ~BoundedReceiver() { release(); }

    // Never waits. Disconnected only once the queue is empty and the sender has gone.
    Received<T> try_recv() {
        if (!state_) return {RecvStatus::disconnected, std::nullopt};
        std::lock_guard lock(state_->mutex);
        return pop_locked();
    }

    // Waits at most `timeout` for a value or for the sender to go.
    Received<T> recv_for(std::chrono::milliseconds timeout) {
        if (!state_) return {RecvStatus::disconnected, std::nullopt};
        std::unique_lock lock(state_->mutex);
        state_->ready.wait_for(lock, timeout, [&] { return state_->sender_gone || !state_->queue.empty(); });
        return pop_locked();
    }

    void reset() { release(); }
    explicit operator bool() const { return state_ != nullptr; }

private:
    Received<T> pop_locked() {
        if (!state_->queue.empty()) {
            Received<T> r{RecvStatus::ready, std::move(state_->queue.front())};
            state_->queue.pop_front();
            return r;
        }
        return {state_->sender_gone ? RecvStatus::disconnected : RecvStatus::empty, std::nullopt};
    }
    void release() {
        if (!state_) return;
        std::deque<T> unread;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_gone = true;
            unread.swap(state_->queue);
        }
        state_.reset();  // the unread values are freed here, outside the lock
    }
    std::shared_ptr<detail::BoundedState<T>> state_;
};

template <class T>
std::pair<BoundedSender<T>, BoundedReceiver<T>> bounded_channel(std::size_t capacity) {
    auto state = std::make_shared<detail::BoundedState<T>>(capacity);
    return {BoundedSender<T>(state), BoundedReceiver<T>(state)};
}

// Starts `job` on a detached thread. An exception escaping the job is logged, never std::terminate.
// A thread that cannot start aborts the process with "failed to spawn thread".
void spawn_worker(const char* name, std::move_only_function<void()> job);

namespace detail {
// Starts `job` on a detached thread; false, with `job` left to the caller, when no thread can start.
bool try_spawn_worker(const char* name, std::move_only_function<void()>& job);
// Logs a job's failure to the logger of `target`.
void log_job_failure(std::string_view target, const std::string& message);

template <class R>
struct JobResult {
    using type = Result<R>;
};
template <class R>
struct JobResult<Result<R>> {
    using type = Result<R>;
};
}  // namespace detail

// The result of `job`, run on a worker by `spawn_job`.
template <class F>
using JobResultOf = typename detail::JobResult<std::invoke_result_t<F&>>::type;

// Runs `job` on a worker and gives its value as a Result (a job that returns a Result gives that
// one). An exception the job throws becomes the result's error ("NAME failed: what") and is logged
// to the logger of `log_target`, so nothing a job does ends the board. When no thread can start,
// the job runs here: the caller waits rather than the work going undone.
template <class F>
OneshotReceiver<JobResultOf<F>> spawn_job(const char* name, std::string_view log_target, F job) {
    using R = JobResultOf<F>;
    auto [tx, rx] = oneshot_channel<R>();
    std::move_only_function<void()> task = [name, target = std::string(log_target), tx = std::move(tx),
                                            job = std::move(job)]() mutable {
        std::string failure;
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
                job();
                tx.send(R{});
            } else {
                tx.send(R(job()));
            }
            return;
        } catch (const std::exception& e) {
            failure = std::string(name) + " failed: " + e.what();
        } catch (...) {
            failure = std::string(name) + " failed: unknown exception";
        }
        detail::log_job_failure(target, failure);
        tx.send(R(fail(std::move(failure))));
    };
    if (!detail::try_spawn_worker(name, task)) task();
    return std::move(rx);
}

}  // namespace korvane
