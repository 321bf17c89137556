#pragma once

#include "download_settings.h"
#include "engine_formats.h"
#include "gui_thread.h"

#include <QDialog>

#include <atomic>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QThread;

namespace tessel {

// Lists the formats the engine offers for one address, best first, and lets the user pick the
// one to download, and a part of the video in place of the whole. The engine is asked on a
// thread of its own; closing the dialog stops it.
class FormatDialog final : public QDialog
{
    Q_OBJECT

public:
    FormatDialog(const QString &url, const EngineOptions &opts, QWidget *parent);
    ~FormatDialog() override;

    // What the engine is asked for to download the picked format; empty while none is picked.
    QString chosen_format() const;
    // The part "From" and "To" name; none for the whole video.
    Outcome<std::optional<VideoPart>> chosen_part() const;

    // Downloads only with a part that reads; else the status says why.
    void accept() override;

    QLabel *status;
    QTableWidget *table;
    QLineEdit *from_entry;
    QLineEdit *to_entry;
    QCheckBox *exact_cuts_box;
    QPushButton *download_btn;

signals:
    // The engine answered: the table is filled, or the status says why not.
    void answered();

private:
    void show_formats(const Outcome<QList<EngineFormat>> &formats);
    // A format picked or a part written: there is something to download.
    void show_download_button();

    QString url_;
    QList<EngineFormat> formats_; // as the table lists them, best first
    std::atomic<bool> stopped_ = false;
    GuiThread gui_{this};
    std::unique_ptr<QThread> query_;
};

// A size in bytes as "12.3 MiB"; empty text for an unknown one (0).
QString size_text(qint64 bytes);

} // namespace tessel
