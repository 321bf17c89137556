/*
 * Shows a window's progress on its Windows task bar button through the shell's COM object. The
 * constructor gets that object once; if this fails, the list pointer stays null, can_show is false
 * and show returns a Failure. A successful show remembers what it set, so an equal request after
 * it makes no call.
 */
#include "taskbar_button.h"

#include <QWidget>

#include <shobjidl.h>
#include <windows.h>

namespace tessel {

struct TaskbarButton::Native
{
    QWidget *window = nullptr;
    bool com_started = false;
    ITaskbarList3 *list = nullptr;
    // What the button shows, so an unchanged figure costs no call.
    TBPFLAG state = TBPF_NOPROGRESS;
    int permille = -1;

    ~Native()
    {
        // The interface goes before CoUninitialize, which may unload the library its code lives
        // in.
        if (list)
            list->Release();
        if (com_started)
            ::CoUninitialize();
    }
};

TaskbarButton::TaskbarButton(QWidget *window) : native_(std::make_unique<Native>())
{
    native_->window = window;
    // Qt's Windows platform has started COM on this thread already; this only counts one more.
    native_->com_started = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    void *list = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_ITaskbarList3, &list)))
        return;
    native_->list = static_cast<ITaskbarList3 *>(list);
    if (FAILED(native_->list->HrInit())) {
        native_->list->Release();
        native_->list = nullptr;
    }
}

TaskbarButton::~TaskbarButton() = default;

bool TaskbarButton::can_show() const
{
    return native_->list != nullptr;
}

Outcome<void> TaskbarButton::show(std::optional<int> permille, bool failure)
{
    Native &n = *native_;
    if (!n.list)
        return Failure{QStringLiteral("this Windows offers no task bar progress")};
    const TBPFLAG state = failure ? TBPF_ERROR : permille ? TBPF_NORMAL : TBPF_NOPROGRESS;
    // A failure without a figure fills the whole bar, 1000 of 1000. No progress is kept as -1,
    // which matches a fresh Native, so clearing an untouched button makes no call.
    const int shown = state == TBPF_NOPROGRESS ? -1 : permille.value_or(1000);
    if (state == n.state && shown == n.permille)
        return {};
    const HWND button = reinterpret_cast<HWND>(n.window->winId());
    HRESULT result = n.list->SetProgressState(button, state);
    if (SUCCEEDED(result) && state != TBPF_NOPROGRESS)
        result = n.list->SetProgressValue(button, ULONGLONG(shown), 1000);
    if (FAILED(result))
        return Failure{QStringLiteral("the task bar button took no progress: error 0x%1")
                           .arg(ulong(result), 8, 16, QChar(u'0'))};
    // Remembered only once the calls have worked, so a refused figure is tried again by the next
    // show.
    n.state = state;
    n.permille = shown;
    return {};
}

} // namespace tessel
