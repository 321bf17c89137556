#pragma once

#include <QtGlobal>

#include <memory>

class QTabWidget;

namespace tessel {

class FrameConverter;

// The "Video Tools" tab, which hosts the media converter.
class ToolsFrame final
{
    Q_DISABLE_COPY_MOVE(ToolsFrame)

public:
    explicit ToolsFrame(QTabWidget *nb);
    ~ToolsFrame();

    FrameConverter &converter() const { return *fc_; }

private:
    // Lives as long as the page, whose widgets' commands act on it.
    std::unique_ptr<FrameConverter> fc_;
};

} // namespace tessel
