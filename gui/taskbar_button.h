#pragma once

#include "outcome.h"

#include <memory>
#include <optional>

class QWidget;

namespace tessel {

// The window's task bar button as a progress bar, on Windows: the counterpart of the window
// title's count. Elsewhere it shows nothing.
class TaskbarButton final
{
public:
    explicit TaskbarButton(QWidget *window);
    ~TaskbarButton();
    TaskbarButton(const TaskbarButton &) = delete;
    TaskbarButton &operator=(const TaskbarButton &) = delete;

    // Whether the button can show progress here: on Windows with a task bar.
    bool can_show() const;

    // `permille`, 0 to 1000, while downloads run, else no bar; red while `failure` is shown
    // (a full red bar when nothing runs).
    Outcome<void> show(std::optional<int> permille, bool failure);

private:
    struct Native;
    std::unique_ptr<Native> native_;
};

} // namespace tessel
