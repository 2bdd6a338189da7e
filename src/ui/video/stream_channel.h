#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "core/channel.h"

// A bounded channel with owned ends: each side learns when the other has gone, so a video worker
// stops when the panel drops its receiver and the panel notices when the worker has ended.
namespace korvane::ui {

enum class SendStatus { sent, full, disconnected };

namespace detail {
template <class T>
struct StreamChannelState {
    explicit StreamChannelState(std::size_t cap) : capacity(cap == 0 ? 1 : cap) {}
    const std::size_t capacity;
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    bool sender_gone = false;
    bool receiver_gone = false;
};
}  // namespace detail

template <class T>
class StreamSender {
public:
    StreamSender() = default;
    explicit StreamSender(std::shared_ptr<detail::StreamChannelState<T>> state) : state_(std::move(state)) {}
    StreamSender(StreamSender&& other) noexcept = default;
    StreamSender& operator=(StreamSender&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    StreamSender(const StreamSender&) = delete;
    StreamSender& operator=(const StreamSender&) = delete;
    ~StreamSender() { release(); }

    // Never waits: a full queue keeps its values and this one is dropped.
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
    std::shared_ptr<detail::StreamChannelState<T>> state_;
};

template <class T>
class StreamReceiver {
public:
    StreamReceiver() = default;
    explicit StreamReceiver(std::shared_ptr<detail::StreamChannelState<T>> state) : state_(std::move(state)) {}
    StreamReceiver(StreamReceiver&& other) noexcept = default;
    StreamReceiver& operator=(StreamReceiver&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    StreamReceiver(const StreamReceiver&) = delete;
    StreamReceiver& operator=(const StreamReceiver&) = delete;
    ~StreamReceiver() { release(); }

    // Never waits. Disconnected only once the queue is empty and the sender has gone.
    Received<T> try_recv() {
        if (!state_) return {RecvStatus::disconnected, std::nullopt};
        std::lock_guard lock(state_->mutex);
        return pop_locked();
    }

    // Waits at most `timeout` for a value.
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
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_gone = true;
            state_->queue.clear();  // values nobody will read are freed now, not by the sender
        }
        state_.reset();
    }
    std::shared_ptr<detail::StreamChannelState<T>> state_;
};

template <class T>
std::pair<StreamSender<T>, StreamReceiver<T>> stream_channel(std::size_t capacity) {
    auto state = std::make_shared<detail::StreamChannelState<T>>(capacity);
    return {StreamSender<T>(state), StreamReceiver<T>(state)};
}

// The stop channel carries no data and has no bound.
struct StopSignal {};
inline std::pair<StreamSender<StopSignal>, StreamReceiver<StopSignal>> stop_channel() {
    return stream_channel<StopSignal>(std::numeric_limits<std::size_t>::max());
}

}  // namespace korvane::ui
