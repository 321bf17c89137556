#include "settings_panel.h"

#include "dialogs.h"
#include "settings.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace tessel {

SettingsFrame::SettingsFrame(QTabWidget *nb)
{
    auto *tab2 = new QWidget(nb);
    nb->addTab(tab2, QStringLiteral("Setting"));
    auto *proxy_label = new QLabel(QStringLiteral("Proxy"), tab2);
    proxy_entry = new QLineEdit(tab2);
    auto *save_btn = new QPushButton(QStringLiteral("Save"), tab2);
    QObject::connect(save_btn, &QPushButton::clicked, save_btn, [this] { save(); });

    auto *grid = new QGridLayout(tab2);
    grid->setContentsMargins(10, 15, 10, 15);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(10);
    grid->addWidget(proxy_label, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(proxy_entry, 0, 1);
    grid->addWidget(save_btn, 1, 1, Qt::AlignLeft);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 8);
    // The rows keep their height at the top of the page.
    grid->setRowStretch(2, 1);
}

void SettingsFrame::save()
{
    const QString proxy = proxy_entry->text();
    if (!proxy.isEmpty())
        settings::conf()["proxy"] = proxy.toStdString();
    if (const auto error = settings::save_conf()) {
        show_save_failure(proxy_entry->window(), settings::conf_file(), *error);
        return;
    }
    show_message(proxy_entry->window(), MessageKind::info,
                 QStringLiteral("Save settings successfully!\n") + settings::conf_file());
}

} // namespace tessel
