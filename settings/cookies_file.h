#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

namespace tessel {

// A cookies file as the engine is given it. The engine quotes whole any line it cannot read as
// a cookie, value and all, so only the lines it reads reach it.
struct EngineCookies
{
    QByteArray text;     // comments and cookie lines, in their order
    QStringList secrets; // the values long enough to be one, to keep out of relayed lines
    QList<int> left_out; // the numbers, from 1, of the lines that are not cookies
    int count = 0;       // how many of its lines are cookies
};

// The name the worker `worker` gives the engine's copy of a cookies file, its XXXXXX made
// unique: in the temporary folder, readable by its owner alone, removed when the worker ends.
QString cookie_copy_name(qint64 worker);

// Removes the copies of the worker `worker`, values and all, once it has ended: killed
// outright, as Windows ends it on Stop, it could not.
void remove_cookie_copies_of(qint64 worker);

// Removes the copies of every worker: at a start of the window, when no worker of it runs.
void remove_cookie_copies_left();

// No export of a site's cookies comes near this; a worker reads the file whole.
inline constexpr qint64 max_cookies_file_size = 16LL << 20;

// `file` in the Netscape format: a line is a comment, blank, or seven tab-separated fields
// (the first may start "#HttpOnly_") whose fifth, the expiry, is empty or digits.
EngineCookies engine_cookies(QByteArrayView file);

} // namespace tessel
