/*
 * Asks the engine for an address's formats on a second thread, fills the table with the answer and
 * tells the caller which format and part were chosen. The constructor builds every widget before
 * it starts the query, because the answer writes into them. formats_ and the table rows keep one
 * order, which is how a selected row leads back to its format. The destructor has to end the query
 * first, as its thread uses the dialog's members.
 */
#include "format_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

namespace tessel {

// 1536 bytes read "1.5 KiB"; zero or less gives empty text, so the table cell stays blank. The C
// locale keeps the decimal point whatever the user's language is.
QString size_text(qint64 bytes)
{
    if (bytes <= 0)
        return {};
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeIecFormat);
}

FormatDialog::FormatDialog(const QString &url, const EngineOptions &opts, QWidget *parent)
    : QDialog(parent), url_(url)
{
    setWindowTitle(QStringLiteral("Formats"));
    status = new QLabel(QStringLiteral("Asking yt-dlp for the formats of %1...").arg(url), this);
    // The status shows addresses and engine messages; as plain text, markup in them is shown and
    // not interpreted.
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    table = new QTableWidget(0, 7, this);
    table->setHorizontalHeaderLabels({QStringLiteral("Format"), QStringLiteral("Kind"),
                                      QStringLiteral("Resolution"), QStringLiteral("Codecs"),
                                      QStringLiteral("Size"), QStringLiteral("Bitrate"),
                                      QStringLiteral("Note")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    download_btn = buttons->addButton(QStringLiteral("Download"), QDialogButtonBox::AcceptRole);
    download_btn->setEnabled(false);
    // accept is virtual, so this pointer to QDialog::accept still reaches the override here: the
    // button and a double click in the table both go through its check of the part.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(table, &QTableWidget::itemSelectionChanged, this, [this] { show_download_button(); });
    connect(table, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    from_entry = new QLineEdit(this);
    to_entry = new QLineEdit(this);
    for (QLineEdit *entry : {from_entry, to_entry}) {
        entry->setPlaceholderText(QStringLiteral("such as 1:30"));
        connect(entry, &QLineEdit::textChanged, this, [this] { show_download_button(); });
    }
    from_entry->setAccessibleName(QStringLiteral("From"));
    to_entry->setAccessibleName(QStringLiteral("To"));
    exact_cuts_box = new QCheckBox(QStringLiteral("Cut at the exact times"), this);
    exact_cuts_box->setToolTip(QStringLiteral(
        "yt-dlp re-encodes around the cuts; without, the part takes the key frames around them"));
    auto *part_row = new QHBoxLayout;
    const auto label = [this](const QString &text, QWidget *buddy) {
        auto *shown = new QLabel(text, this);
        shown->setBuddy(buddy);
        return shown;
    };
    part_row->addWidget(label(QStringLiteral("Only a part: From"), from_entry));
    part_row->addWidget(from_entry);
    part_row->addWidget(label(QStringLiteral("To"), to_entry));
    part_row->addWidget(to_entry);
    part_row->addWidget(exact_cuts_box);
    part_row->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(status);
    layout->addWidget(table, 1);
    layout->addLayout(part_row);
    layout->addWidget(buttons);
    resize(720, 420);

    // The thread works on its own copies of url and opts. `formats` lives on this thread's stack
    // and is handed over by reference, so it is valid only until the lambda returns.
    query_.reset(QThread::create([this, url, opts] {
        const Outcome<QList<EngineFormat>> formats = ask_engine_formats(url, opts, stopped_);
        gui_.run([this, &formats] { show_formats(formats); });
    }));
    query_->start();
}

FormatDialog::~FormatDialog()
{
    // The flag comes first so that the query can give up, then gui_ closes so that no answer
    // reaches a dialog being destroyed. The last wait has no time limit: a QThread must have
    // finished before it is deleted.
    stopped_ = true;
    gui_.close();
    // The query may be handing its answer over: let it see the dialog closed.
    wait_while_closing([this] { return query_->isFinished(); }, [] {}, 10000);
    query_->wait();
}

Outcome<std::optional<VideoPart>> FormatDialog::chosen_part() const
{
    return parse_video_part(from_entry->text(), to_entry->text(), exact_cuts_box->isChecked());
}

void FormatDialog::accept()
{
    // A part that does not parse keeps the dialog open with the reason in the status, and the
    // entries keep their text for the user to correct.
    if (const Outcome<std::optional<VideoPart>> part = chosen_part(); !part) {
        status->setText(part.reason());
        return;
    }
    QDialog::accept();
}

void FormatDialog::show_download_button()
{
    // This only looks for text, not for a valid time: "abc" in From enables the button, and
    // whether it parses is settled in accept. Entries with nothing but spaces count as empty.
    const bool part =
        !from_entry->text().trimmed().isEmpty() || !to_entry->text().trimmed().isEmpty();
    download_btn->setEnabled(part || !chosen_format().isEmpty());
}

QString FormatDialog::chosen_format() const
{
    const QList<QTableWidgetSelectionRange> picked = table->selectedRanges();
    // The selection mode allows one row, so the first range is the whole choice. It may well be
    // empty on an accepted dialog, since a part alone is enough to enable Download.
    if (picked.isEmpty() || picked[0].topRow() >= formats_.size())
        return {};
    return format_request(formats_[picked[0].topRow()]);
}

void FormatDialog::show_formats(const Outcome<QList<EngineFormat>> &formats)
{
    // answered is emitted on failure too, so a listener hears of both outcomes. The table stays
    // empty, but a part can still be entered and accepted.
    if (!formats) {
        status->setText(QStringLiteral("yt-dlp could not list the formats of %1: %2")
                            .arg(url_, formats.reason()));
        emit answered();
        return;
    }
    // The engine lists the best last.
    formats_ = *formats;
    // Reversed before the rows are filled, so that row n shows formats_[n], as chosen_format
    // relies on.
    std::reverse(formats_.begin(), formats_.end());
    table->setRowCount(int(formats_.size()));
    for (int row = 0; row < formats_.size(); ++row) {
        const EngineFormat &format = formats_[row];
        QStringList codecs;
        // Missing and "unknown" codecs are left out: "vp9" with "unknown" shows "vp9", and "vp9"
        // with "opus" shows "vp9, opus".
        for (const QString &codec : {format.video_codec, format.audio_codec}) {
            if (!codec.isEmpty() && codec != QStringLiteral("unknown"))
                codecs << codec;
        }
        // The cells follow the order of the header labels. A resolution needs a height: 1920 by
        // 1080 gives "1920x1080", a height of 720 without a width gives "720p", and a width alone
        // gives nothing. A rate of 127.6 is rounded to "128 kbit/s".
        const QStringList cells{
            format.id +
                (format.ext.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(format.ext)),
            format_kind(format),
            format.height <= 0 ? QString()
            : format.width > 0 ? QStringLiteral("%1x%2").arg(format.width).arg(format.height)
                               : QStringLiteral("%1p").arg(format.height),
            codecs.join(QStringLiteral(", ")),
            size_text(format.size),
            format.kbit_rate > 0 ? QStringLiteral("%1 kbit/s").arg(qRound(format.kbit_rate))
                                 : QString(),
            format.note};
        for (int column = 0; column < cells.size(); ++column)
            table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    table->resizeColumnsToContents();
    status->setText(QStringLiteral("Formats of %1, the best first. The one picked downloads this "
                                   "address; the Quality setting stays for the others.")
                        .arg(url_));
    emit answered();
}

} // namespace tessel
