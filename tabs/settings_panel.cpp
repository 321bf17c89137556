#include "settings_panel.h"

#include "dialogs.h"
#include "programs.h"
#include "settings.h"
#include "tool_status.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tessel {

SettingsFrame::SettingsFrame(QTabWidget *nb)
{
    auto *tab2 = new QWidget(nb);
    nb->addTab(tab2, QStringLiteral("Setting"));
    auto *proxy_label = new QLabel(QStringLiteral("Proxy"), tab2);
    proxy_entry = new QLineEdit(tab2);
    auto *downloads_label = new QLabel(QStringLiteral("Simultaneous downloads"), tab2);
    downloads_label->setContentsMargins(0, 0, 8, 0);
    downloads_entry = new QSpinBox(tab2);
    downloads_entry->setRange(1, settings::max_simultaneous_downloads);
    downloads_entry->setValue(settings::simultaneous_downloads());
    auto *save_btn = new QPushButton(QStringLiteral("Save"), tab2);
    QObject::connect(save_btn, &QPushButton::clicked, save_btn, [this] { save(); });

    // What the program found of the programs it runs.
    auto *tools_label = new QLabel(QStringLiteral("Tools"), tab2);
    tools_label->setContentsMargins(0, 0, 8, 0);
    auto *tools = new QVBoxLayout;
    tools->addWidget(new ToolStatusLabel(QStringLiteral("yt-dlp"), settings::engine(), tab2));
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
    grid->addWidget(save_btn, 2, 1, Qt::AlignLeft);
    grid->addWidget(tools_label, 3, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addLayout(tools, 3, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 8);
    // The rows keep their height at the top of the page.
    grid->setRowStretch(4, 1);
}

void SettingsFrame::save()
{
    // An empty field clears the proxy, password included.
    settings::set_proxy(proxy_entry->text());
    settings::set_simultaneous_downloads(downloads_entry->value());
    if (const auto error = settings::save_conf()) {
        show_save_failure(proxy_entry->window(), settings::conf_file(), *error);
        return;
    }
    show_message(proxy_entry->window(), MessageKind::info,
                 QStringLiteral("Save settings successfully!\n") + settings::conf_file());
}

} // namespace tessel
