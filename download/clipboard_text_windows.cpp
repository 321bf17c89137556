#include "clipboard_text.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>

#include <windows.h>

namespace tessel {

bool reads_clipboard_aside()
{
    return QGuiApplication::platformName() == QLatin1String("windows");
}

std::optional<QString> clipboard_text(int wait_ms)
{
    // Another program may have it open a moment: it is asked again until the time is up.
    const QDeadlineTimer deadline(wait_ms);
    while (!::OpenClipboard(nullptr)) {
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(20);
    }
    QString copied;
    // A program that renders its text only when asked answers this thread, if ever.
    if (const HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto *text = static_cast<const wchar_t *>(::GlobalLock(data))) {
            copied = QString::fromWCharArray(text);
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return copied;
}

} // namespace tessel
