#include "settings_panel.h"

#include "dialogs.h"
#include "engine_update.h"
#include "programs.h"
#include "settings.h"
#include "tool_status.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tessel {

SettingsFrame::SettingsFrame(QTabWidget *nb)
{
    // An engine the last update replaced while a download ran it is free to go now.
    remove_replaced_engine(tools_folder());
    auto *tab2 = new QWidget(nb);
    nb->addTab(tab2, QStringLiteral("Setting"));
    auto *proxy_label = new QLabel(QStringLiteral("Proxy"), tab2);
    proxy_entry = new QLineEdit(tab2);
    auto *downloads_label = new QLabel(QStringLiteral("Simultaneous downloads"), tab2);
    downloads_label->setContentsMargins(0, 0, 8, 0);
    downloads_entry = new QSpinBox(tab2);
    downloads_entry->setRange(1, settings::max_simultaneous_downloads);
    downloads_entry->setValue(settings::simultaneous_downloads());
    auto *quality_label = new QLabel(QStringLiteral("Quality"), tab2);
    quality_label->setContentsMargins(0, 0, 8, 0);
    quality_entry = new QComboBox(tab2);
    quality_entry->addItems(settings::qualities);
    quality_entry->setCurrentText(settings::quality());
    auto *save_btn = new QPushButton(QStringLiteral("Save"), tab2);
    QObject::connect(save_btn, &QPushButton::clicked, save_btn, [this] { save(); });

    // What the program found of the programs it runs.
    auto *tools_label = new QLabel(QStringLiteral("Tools"), tab2);
    tools_label->setContentsMargins(0, 0, 8, 0);
    auto *tools = new QVBoxLayout;
    auto *engine_row = new QHBoxLayout;
    engine_status_ = new ToolStatusLabel(QStringLiteral("yt-dlp"), settings::engine(), tab2);
    update_engine_btn = new QPushButton(QStringLiteral("Update yt-dlp"), tab2);
    QObject::connect(update_engine_btn, &QPushButton::clicked, update_engine_btn,
                     [this] { update_engine(); });
    engine_row->addWidget(engine_status_, 1);
    engine_row->addWidget(update_engine_btn, 0, Qt::AlignTop);
    tools->addLayout(engine_row);
    tools->addWidget(new ToolStatusLabel(QStringLiteral("ffmpeg"), settings::ffmpeg(), tab2));
    tools->addWidget(new ToolStatusLabel(QStringLiteral("ffprobe"), settings::ffprobe(), tab2));

    auto *grid = new QGridLayout(tab2);
    grid->setContentsMargins(10, 15, 10, 15);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(10);
    grid->addWidget(proxy_label, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(proxy_entry, 0, 1);
    grid->addWidget(downloads_label, 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(downloads_entry, 1, 1, Qt::AlignLeft);
    grid->addWidget(quality_label, 2, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(quality_entry, 2, 1, Qt::AlignLeft);
    grid->addWidget(save_btn, 3, 1, Qt::AlignLeft);
    grid->addWidget(tools_label, 4, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addLayout(tools, 4, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 8);
    // The rows keep their height at the top of the page.
    grid->setRowStretch(5, 1);
}

void SettingsFrame::save()
{
    // An empty field clears the proxy, password included.
    settings::set_proxy(proxy_entry->text());
    settings::set_simultaneous_downloads(downloads_entry->value());
    settings::set_quality(quality_entry->currentText());
    if (const auto error = settings::save_conf()) {
        show_save_failure(proxy_entry->window(), settings::conf_file(), *error);
        return;
    }
    show_message(proxy_entry->window(), MessageKind::info,
                 QStringLiteral("Save settings successfully!\n") + settings::conf_file());
}

} // namespace tessel

namespace tessel {

void SettingsFrame::update_engine()
{
    QWidget *window = update_engine_btn->window();
    auto *update = new EngineUpdate(settings::engine_release(), tools_folder(), update_engine_btn);
    auto *dialog = new QProgressDialog(QStringLiteral("Fetching the latest yt-dlp..."),
                                       QStringLiteral("Cancel"), 0, 0, window);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(0);
    dialog->setAutoReset(false);
    update_engine_btn->setEnabled(false);
    QObject::connect(update, &EngineUpdate::progress, dialog,
                     [dialog](qint64 received, qint64 total) {
                         if (total <= 0)
                             return;
                         dialog->setMaximum(int(total / 1024));
                         dialog->setValue(int(received / 1024));
                     });
    QObject::connect(dialog, &QProgressDialog::canceled, update, &EngineUpdate::cancel);
    const auto end = [this, update, dialog] {
        // Hidden, and its own timer that shows it stopped, before any box: deleted later
        // only, it would come up above the box, modal, while the box waits.
        dialog->reset();
        dialog->deleteLater();
        update->deleteLater();
        update_engine_btn->setEnabled(true);
    };
    QObject::connect(update, &EngineUpdate::installed, update_engine_btn,
                     [this, window, end](const QString &path) {
                         end();
                         settings::set_engine(path);
                         engine_status_->look_again(path);
                         show_message(window, MessageKind::info,
                                      QStringLiteral("yt-dlp is updated: ") + path);
                     });
    QObject::connect(update, &EngineUpdate::failed, update_engine_btn,
                     [window, end](QString reason) {
                         end();
                         // The system's own reasons end in a full stop already.
                         if (reason.endsWith(u'.'))
                             reason.chop(1);
                         show_message(window, MessageKind::error,
                                      QStringLiteral("yt-dlp was not updated: %1.\nThe "
                                                     "engine stays as it was.")
                                          .arg(reason));
                     });
    QObject::connect(update, &EngineUpdate::cancelled, update_engine_btn, end);
    update->start();
}

} // namespace tessel
