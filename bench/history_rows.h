#pragma once
// A long history for the benchmarks to start with.
#include "history.h"

#include <QDir>
#include <QList>
#include <QString>

// `count` finished rows in the history file of the home folder `home`, as tessel keeps it.
inline bool write_history(const QString &home, int count)
{
    QList<tessel::HistoryRow> rows;
    for (int i = 0; i < count; ++i)
        rows.append({QString("https://videos.example/watch?v=%1&list=PL%2").arg(i).arg(i % 97),
                     home + "/Videos",
                     {i % 3 ? tessel::TaskState::succeeded : tessel::TaskState::failed, "",
                      "123.45MiB", tessel::ByteCount{129446707}}});
    const QString folder = home + "/tessel";
    return QDir().mkpath(folder) && tessel::save_history(folder + "/history.json", rows);
}
