#include "taskbar_button.h"

namespace tessel {

// Linux desktops show no progress on a window's task bar entry that Qt could set.
struct TaskbarButton::Native
{
};

TaskbarButton::TaskbarButton(QWidget *) {}

TaskbarButton::~TaskbarButton() = default;

bool TaskbarButton::can_show() const
{
    return false;
}

Outcome<void> TaskbarButton::show(std::optional<int>, bool)
{
    return Failure{QStringLiteral("no task bar progress here")};
}

} // namespace tessel
