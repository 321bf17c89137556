/*
 * Runs the engine once for a question, over a description of a sample video kept in a temporary
 * file, and hands back the file name it prints. `ask` drops the question before, then starts a
 * child process and a time limit, and either of them ends the question through `end_asking`. The
 * counter `asked_` ties both to the question they were started for.
 */
#include "engine_file_name.h"

#include "child_process.h"
#include "download_settings.h"

#include <QTemporaryFile>
#include <QTimer>

namespace tessel {

EngineFileName::EngineFileName(QObject *parent) : QObject(parent) {}

// Defined here, where ChildProcess is a complete type: the unique pointers cannot delete a type
// the header only declares.
EngineFileName::~EngineFileName() = default;

void EngineFileName::ask(const QString &program, const QString &output_template)
{
    end_asking();
    if (program.isEmpty())
        return;
    if (!sample_) {
        sample_ = std::make_unique<QTemporaryFile>();
        const QByteArray description = sample_video_description();
        if (!sample_->open() || sample_->write(description) != description.size() ||
            !sample_->flush()) {
            sample_.reset();
            return;
        }
    }
    // As a worker gives the engine its names; the template is one argument, never a shell's.
    ChildProcess::Setup setup;
    setup.program = program;
    setup.arguments =
        QStringList{QStringLiteral("--ignore-config"),
                    QStringLiteral("--encoding"),
                    QStringLiteral("utf-8"),
                    QStringLiteral("--load-info-json"),
                    sample_->fileName(),
                    QStringLiteral("--simulate"),
                    QStringLiteral("--print"),
                    QStringLiteral("filename"),
                    QStringLiteral("--windows-filenames"),
                    QStringLiteral("--output=") +
                        (output_template.isEmpty() ? QString::fromLatin1(default_output_template)
                                                   : output_template)};
    // With question 1 pending, a second `ask` makes `asked_` 2, so a late call for 1 finds 1 != 2
    // and does nothing.
    const quint64 asked = ++asked_;
    asking_ = std::make_unique<ChildProcess>();
    asking_->start_watched(setup, this, [this, output_template, asked] {
        if (!asking_ || asked != asked_ || !asking_->has_ended())
            return;
        const bool named = asking_->start_outcome() && asking_->end_outcome();
        const QString name =
            QString::fromUtf8(asking_->read_output(64 * 1024)).section(u'\n', 0, 0).trimmed();
        // Ended before the signal, since a slot that asks again would otherwise have its new
        // question ended here.
        end_asking();
        if (named && !name.isEmpty())
            emit answered(output_template, name);
    });
    QTimer::singleShot(10000, this, [this, asked] {
        if (asked == asked_)
            end_asking();
    });
}

void EngineFileName::end_asking()
{
    // Let go once the child's own signal has been delivered, not while it is.
    QTimer::singleShot(0, this, [child = std::shared_ptr<ChildProcess>(std::move(asking_))] {});
}

} // namespace tessel
