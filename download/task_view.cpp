/*
 * Shows the task table as a tree and turns menu picks and shortcuts into calls on its owner's
 * handlers. No row state is kept here: each action reads the current row from the model through
 * its roles, both when it is enabled and again when it is triggered. Changes of the current row,
 * of the model's data and of its rows lead to `update_actions`, which greys out what does not
 * apply. The context menu first makes its row current, so menu and shortcuts share the same
 * actions.
 */
#include "task_view.h"

#include "dialogs.h"
#include "fold_delegate.h"
#include "progress_delegate.h"
#include "task_table.h"
#include "widgets.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QUrl>

namespace tessel {
namespace {

// An empty path needs its own test: `QDir` takes it for the program's working directory, which
// would pass as an existing folder.
bool is_folder(const QString &path)
{
    return !path.isEmpty() && QDir(path).exists();
}

} // namespace

// `tasks` must not be null, and all five handlers must be set: they are called without a test, and
// an empty `std::function` throws.
TaskView::TaskView(TaskTable *tasks, RowHandlers handlers, QWidget *parent)
    : QTreeView(parent), tasks_(tasks), handlers_(std::move(handlers))
{
    // Comes before the rest: the header gets its sections from the model, and the selection model
    // connected below is the one this call creates.
    setModel(tasks);
    // The view does not take ownership of a delegate; having it as parent is what deletes them.
    setItemDelegateForColumn(TaskTable::url_column, new FoldDelegate(this));
    setItemDelegateForColumn(TaskTable::percent_column, new ProgressDelegate(this));
    // A playlist's row draws its own fold marker: the others start at the edge.
    setRootIsDecorated(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
    // Thousands of rows are laid out without asking each its height.
    setUniformRowHeights(true);
    setWordWrap(false);
    QHeaderView *header = QTreeView::header();
    header->setStretchLastSection(false);
    for (const auto &[column, width] : {std::pair{TaskTable::url_column, 5},
                                        {TaskTable::size_column, 60},
                                        {TaskTable::percent_column, 60},
                                        {TaskTable::eta_column, 60},
                                        {TaskTable::speed_column, 60},
                                        {TaskTable::status_column, 120}})
        header->resizeSection(column, width);
    // The URL column alone takes the width the others leave.
    header->setSectionResizeMode(TaskTable::url_column, QHeaderView::Stretch);

    // Adding the action to the view makes its shortcut work with no menu open. The context limits
    // it to when the view or a child has the focus, so Ctrl+C in a text field elsewhere is left
    // alone.
    const auto row_action = [this](const QString &text, const QKeySequence &keys) {
        auto *action = new QAction(text, this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
        return action;
    };
    stop_action = row_action(QStringLiteral("Stop"), QKeySequence(Qt::Key_Escape));
    resume_action = row_action(QStringLiteral("Resume"), QKeySequence(Qt::CTRL | Qt::Key_R));
    formats_action = row_action(QStringLiteral("Formats..."), QKeySequence(Qt::CTRL | Qt::Key_F));
    open_folder_action = row_action(QStringLiteral("Open Folder"), QKeySequence::Open);
    copy_url_action = row_action(QStringLiteral("Copy URL"), QKeySequence::Copy);
    show_log_action = row_action(QStringLiteral("Show Log"), QKeySequence(Qt::CTRL | Qt::Key_L));
    remove_action = row_action(QStringLiteral("Remove"), QKeySequence::Delete);
    clear_finished_action = row_action(QStringLiteral("Clear Finished"), QKeySequence());
    // The enabled state dates from the last update, and the row may have changed since, for
    // instance while the menu was open. So the condition is tested again before the owner is
    // called.
    connect(stop_action, &QAction::triggered, this, [this] {
        if (current(TaskTable::running_role).toBool())
            handlers_.stop(current_url(), current_place());
        update_actions();
    });
    connect(resume_action, &QAction::triggered, this, [this] {
        if (resumable())
            handlers_.resume(current_url(), current_place());
        update_actions();
    });
    connect(formats_action, &QAction::triggered, this, [this] {
        if (formats_apply())
            handlers_.formats(current_url());
        update_actions();
    });
    connect(remove_action, &QAction::triggered, this, [this] {
        if (current(TaskTable::removable_role).toBool())
            handlers_.remove(current_url(), current_place());
        update_actions();
    });
    connect(clear_finished_action, &QAction::triggered, this, [this] {
        handlers_.clear_finished();
        update_actions();
    });
    // A folder deleted since the last update is passed over in silence; the message is for one
    // that exists but that the system fails to open.
    connect(open_folder_action, &QAction::triggered, this, [this] {
        const QString folder = current(TaskTable::folder_role).toString();
        if (is_folder(folder) && !QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
            show_message(window(), MessageKind::error,
                         QStringLiteral("Cannot open the folder ") +
                             QDir::toNativeSeparators(folder));
    });
    connect(copy_url_action, &QAction::triggered, this, [this] {
        if (const QString url = current_url(); !url.isEmpty())
            QGuiApplication::clipboard()->setText(url);
    });

    connect(show_log_action, &QAction::triggered, this, [this] {
        const QStringList lines = current(TaskTable::log_role).toStringList();
        if (lines.isEmpty())
            return;
        open_text_window(window(), QStringLiteral("Log of ") + current(Qt::DisplayRole).toString(),
                         lines.join(u'\n'))
            ->setReadOnly(true);
    });

    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TaskView::update_actions);
    // A running row's log grows; rows come and go.
    connect(tasks, &QAbstractItemModel::dataChanged, this, &TaskView::update_actions);
    // "Clear Finished" depends on the row count, which changes without the current row changing.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(tasks, signal, this, &TaskView::update_actions);
    // A playlist shows its videos as they come.
    connect(tasks, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent) {
        // New addresses come at the top level, with an invalid parent, and have nothing to expand.
        if (parent.isValid())
            expand(parent);
    });
    update_actions();
}

// With no current row the place also reads as 0, so it is the test of the URL that rules that case
// out.
bool TaskView::formats_apply() const
{
    return !current_url().isEmpty() && current_place() == 0 &&
           !current(TaskTable::running_role).toBool();
}

bool TaskView::resumable() const
{
    if (current_url().isEmpty() || current(TaskTable::running_role).toBool())
        return false;
    // Read only once a row is known to exist: without one, the conversion would still give a
    // default state.
    const auto state = current(TaskTable::state_role).value<TaskState>();
    return state == TaskState::stopped || is_failure(state);
}

QString TaskView::current_url() const
{
    return current(TaskTable::url_role).toString();
}

int TaskView::current_place() const
{
    return current(TaskTable::place_role).toInt();
}

// Asks the URL column whichever cell is current, say "Percent". With no current row the invalid
// `QVariant` converts to false, 0 or an empty text, which the callers rely on.
QVariant TaskView::current(int role) const
{
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.siblingAtColumn(TaskTable::url_column).data(role) : QVariant();
}

void TaskView::update_actions()
{
    const bool running = current(TaskTable::running_role).toBool();
    stop_action->setEnabled(running);
    resume_action->setEnabled(resumable());
    formats_action->setEnabled(formats_apply());
    remove_action->setEnabled(current(TaskTable::removable_role).toBool());
    // Counts the top-level rows alone, whatever their state.
    clear_finished_action->setEnabled(tasks_->rowCount() > 0);
    open_folder_action->setEnabled(is_folder(current(TaskTable::folder_role).toString()));
    copy_url_action->setEnabled(!current_url().isEmpty());
    show_log_action->setEnabled(!current(TaskTable::log_role).toStringList().isEmpty());
}

// Both branches give a point in the viewport, as `show_menu` expects. A click below the last row
// finds no index, so no menu opens.
void TaskView::contextMenuEvent(QContextMenuEvent *event)
{
    // From the keyboard, the menu is the current row's, wherever the mouse is.
    if (event->reason() == QContextMenuEvent::Keyboard)
        show_menu(currentIndex(), visualRect(currentIndex()).center());
    else
        show_menu(indexAt(event->pos()), event->pos());
}

void TaskView::keyPressEvent(QKeyEvent *event)
{
    // Shift+F10 opens the menu as the Menu key does, where the system does not make it so.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        show_menu(currentIndex(), visualRect(currentIndex()).center());
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TaskView::show_menu(const QModelIndex &index, const QPoint &at)
{
    // A system that also makes Shift+F10 a menu of its own asks while this one is open.
    if (!index.isValid() || menu_open_)
        return;
    // `exec` below runs its own event loop, in which a second request can arrive; the flag falls
    // back to false on leaving.
    const QScopedValueRollback open(menu_open_, true);
    setCurrentIndex(index);
    // Needed even after `setCurrentIndex`: a click on the row that is already current emits no
    // change, and its state may be out of date.
    update_actions();
    QMenu menu(this);
    // The menu only borrows the actions: they belong to the view and outlive it.
    menu.addActions({stop_action, resume_action, formats_action, open_folder_action,
                     copy_url_action, show_log_action});
    menu.addSeparator();
    menu.addActions({remove_action, clear_finished_action});
    menu.exec(viewport()->mapToGlobal(at));
}

} // namespace tessel
