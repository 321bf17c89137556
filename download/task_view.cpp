#include "task_view.h"

#include "dialogs.h"
#include "progress_delegate.h"
#include "task_table.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QUrl>

namespace tessel {
namespace {

bool is_folder(const QString &path)
{
    return !path.isEmpty() && QDir(path).exists();
}

} // namespace

TaskView::TaskView(TaskTable *tasks, Hooks hooks, QWidget *parent)
    : QTableView(parent), tasks_(tasks), hooks_(std::move(hooks))
{
    setModel(tasks);
    setItemDelegateForColumn(TaskTable::percent_column, new ProgressDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    verticalHeader()->hide();
    QHeaderView *header = horizontalHeader();
    const int widths[] = {5, 60, 60, 60, 60, 120};
    for (int column = 0; column < tasks->columnCount(); ++column)
        header->resizeSection(column, widths[column]);
    // The URL column alone takes the width the others leave.
    header->setSectionResizeMode(TaskTable::url_column, QHeaderView::Stretch);

    const auto row_action = [this](const QString &text, const QKeySequence &keys) {
        auto *action = new QAction(text, this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
        return action;
    };
    stop_action = row_action(QStringLiteral("Stop"), QKeySequence(Qt::Key_Escape));
    open_folder_action = row_action(QStringLiteral("Open Folder"), QKeySequence::Open);
    copy_url_action = row_action(QStringLiteral("Copy URL"), QKeySequence::Copy);
    connect(stop_action, &QAction::triggered, this, [this] {
        if (const QString url = current_url(); !url.isEmpty() && hooks_.is_running(url))
            hooks_.stop(url);
        update_actions();
    });
    connect(open_folder_action, &QAction::triggered, this, [this] {
        const QString folder = hooks_.folder_of(current_url());
        if (is_folder(folder) && !QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
            show_message(window(), MessageKind::error,
                         QStringLiteral("Cannot open the folder ") +
                             QDir::toNativeSeparators(folder));
    });
    connect(copy_url_action, &QAction::triggered, this, [this] {
        if (const QString url = current_url(); !url.isEmpty())
            QGuiApplication::clipboard()->setText(url);
    });

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &TaskView::show_menu);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TaskView::update_actions);
    update_actions();
}

QString TaskView::current_url() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? tasks_->row_values(current.row()).value(TaskTable::url_column)
                             : QString();
}

void TaskView::update_actions()
{
    const QString url = current_url();
    stop_action->setEnabled(!url.isEmpty() && hooks_.is_running(url));
    open_folder_action->setEnabled(!url.isEmpty() && is_folder(hooks_.folder_of(url)));
    copy_url_action->setEnabled(!url.isEmpty());
}

void TaskView::show_menu(const QPoint &at)
{
    const QModelIndex index = indexAt(at);
    if (!index.isValid())
        return;
    setCurrentIndex(index);
    update_actions();
    QMenu menu(this);
    menu.addActions({stop_action, open_folder_action, copy_url_action});
    menu.exec(viewport()->mapToGlobal(at));
}

} // namespace tessel
