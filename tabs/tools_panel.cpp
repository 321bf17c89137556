#include "tools_panel.h"

#include "converter_panel.h"

#include <QTabWidget>

namespace tessel {

ToolsFrame::ToolsFrame(QTabWidget *nb)
{
    auto *tab = new QWidget(nb);
    nb->addTab(tab, QStringLiteral("Video Tools"));
    fc_ = std::make_unique<FrameConverter>(tab);
}

ToolsFrame::~ToolsFrame() = default;

} // namespace tessel
