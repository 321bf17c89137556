#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QTemporaryFile;

namespace tessel {

class ChildProcess;

// Asks the engine the name a file-name template gives the sample video, as the engine itself
// fills it in: `--print filename` over the sample's description, simulated, so nothing is
// fetched or written. The question asked last is the one answered.
class EngineFileName final : public QObject
{
    Q_OBJECT

public:
    explicit EngineFileName(QObject *parent);
    ~EngineFileName() override;

    // Asks the engine `program` for `output_template` (empty: tessel's own names).
    void ask(const QString &program, const QString &output_template);

signals:
    // Not given when the engine named nothing within ten seconds.
    void answered(const QString &output_template, const QString &name);

private:
    void end_asking();

    std::unique_ptr<QTemporaryFile> sample_;
    std::unique_ptr<ChildProcess> asking_;
    quint64 asked_ = 0;
};

} // namespace tessel
