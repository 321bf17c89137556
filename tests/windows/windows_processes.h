#pragma once

#include <QList>
#include <QString>

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

// The Windows processes of the machine, as a snapshot names them.
namespace windows_processes {

struct Entry
{
    qint64 pid;
    qint64 parent;
    QString name;
};

inline QList<Entry> all()
{
    QList<Entry> entries;
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
         more = ::Process32NextW(snapshot, &entry))
        entries.append({qint64(entry.th32ProcessID), qint64(entry.th32ParentProcessID),
                        QString::fromWCharArray(entry.szExeFile)});
    ::CloseHandle(snapshot);
    return entries;
}

// Every process started by `pid`, by its children, and so on.
inline QList<Entry> descendants_of(qint64 pid)
{
    const QList<Entry> entries = all();
    QList<Entry> found;
    QList<qint64> parents{pid};
    while (!parents.isEmpty()) {
        const qint64 parent = parents.takeFirst();
        for (const Entry &entry : entries) {
            if (entry.parent == parent && entry.pid != pid) {
                found << entry;
                parents << entry.pid;
            }
        }
    }
    return found;
}

inline bool has_ended(qint64 pid)
{
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return true;
    const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
}

// Kills `pid` alone, as a crash or the task manager would.
inline void kill(qint64 pid)
{
    if (const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid))) {
        ::TerminateProcess(process, 9);
        ::CloseHandle(process);
    }
}

} // namespace windows_processes
