#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace tessel {

// Why a step could not be done, in words a user can read.
struct Failure
{
    QString reason;
};

// What a step that can fail gives back: its value, or the Failure that stopped it. True as a
// condition when the step succeeded.
template <typename T> class [[nodiscard]] Outcome
{
public:
    Outcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Outcome(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    explicit operator bool() const { return state_.index() == 0; }
    // The value; only when the step succeeded.
    const T &operator*() const & { return std::get<0>(state_); }
    T &&operator*() && { return std::get<0>(std::move(state_)); }
    const T *operator->() const { return &std::get<0>(state_); }
    T value_or(T fallback) const & { return *this ? **this : std::move(fallback); }
    T value_or(T fallback) && { return *this ? *std::move(*this) : std::move(fallback); }
    // Why the step failed; empty when it succeeded.
    QString reason() const { return *this ? QString() : std::get<1>(state_).reason; }

private:
    std::variant<T, Failure> state_;
};

// A step that gives nothing back: success, or the Failure that stopped it.
template <> class [[nodiscard]] Outcome<void>
{
public:
    Outcome() = default;
    Outcome(Failure failure) : failure_(std::move(failure)) {}

    explicit operator bool() const { return !failure_; }
    QString reason() const { return failure_ ? failure_->reason : QString(); }

private:
    std::optional<Failure> failure_;
};

} // namespace tessel
