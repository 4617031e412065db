#pragma once
// `Task<T>`: the coroutine type of every flow and of every operation a flow
// awaits. It starts lazily (nothing runs until it is awaited or its session
// starts it), is move-only, and destroys its frame in its destructor, so a
// flow dropped while it waits for a reply frees everything, nested tasks
// included. A task body can await exactly two things: an `Io` step (`Ask`)
// and another task, by value; anything else does not compile.
//
// Writing flows: take parameters by value (a task may outlive the caller's
// temporaries) and build byte vectors before the co_await expression, since
// g++ 12 rejects an initializer list inside one ("array used as initializer");
// name a lambda that captures a vector before handing it to a task, since
// g++ 12 destroys such a temporary twice inside a co_await expression.
#include <concepts>
#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

#include "engine/core/io.hpp"

namespace qelva::core {

template <class T>
class Task;
class Session;

namespace detail {

template <class T>
class TaskAwaiter;

template <class T>
struct TaskPromise {
    std::optional<T> result;
    // Who awaits this task; none for the session's top-level flow, whose end
    // hands control back to the session.
    std::coroutine_handle<> continuation;

    Task<T> get_return_object() noexcept;
    std::suspend_always initial_suspend() const noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<TaskPromise> self) const noexcept {
            const auto next = self.promise().continuation;
            return next ? next : std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() const noexcept { return {}; }

    template <class U>
        requires std::convertible_to<U, T>
    void return_value(U&& value) {
        result.emplace(std::forward<U>(value));
    }
    // The engine is built without exceptions; nothing can arrive here.
    void unhandled_exception() const noexcept { std::terminate(); }

    template <class U>
    Ask<U> await_transform(Ask<U>&& ask) noexcept {
        return std::move(ask);
    }
    template <class U>
    TaskAwaiter<U> await_transform(Task<U>&& task) noexcept {
        return TaskAwaiter<U>(std::move(task));
    }
    template <class Other>
    void await_transform(Other&&) = delete;  // flows await only Io steps and other tasks
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

private:
    friend struct detail::TaskPromise<T>;
    friend class detail::TaskAwaiter<T>;
    friend class Session;

    explicit Task(Handle handle) noexcept : handle_(handle) {}
    void reset() noexcept {
        if (handle_) std::exchange(handle_, {}).destroy();
    }

    Handle handle_;
};

namespace detail {

template <class T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<TaskPromise>::from_promise(*this));
}

// Starts the awaited task by symmetric transfer; its end transfers back.
template <class T>
class TaskAwaiter {
public:
    explicit TaskAwaiter(Task<T>&& task) noexcept : task_(std::move(task)) {}

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
        task_.handle_.promise().continuation = awaiting;
        return task_.handle_;
    }
    T await_resume() { return std::move(*task_.handle_.promise().result); }

private:
    Task<T> task_;
};

}  // namespace detail

}  // namespace qelva::core
