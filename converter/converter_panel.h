#pragma once

#include "gui_thread.h"

#include <QtGlobal>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace tessel {

class ConsoleRedirection;

// The media converter: input file, output folder, target format and rate, and an output area
// that is also the program's console from the moment the panel exists.
class FrameConverter final
{
    Q_DISABLE_COPY_MOVE(FrameConverter)

public:
    explicit FrameConverter(QWidget *root);
    ~FrameConverter();

    void select_file();
    void select_folder();

    // Shows the rate row that fits the chosen format.
    void format_selected();

    // Starts ffmpeg on the chosen file in the background.
    void convert_click();

    QLineEdit *file_entry;
    QLineEdit *path_entry;
    QComboBox *format_menu;
    QLabel *srlabel;
    QComboBox *srmenu;
    QLabel *fpslabel;
    QComboBox *fpsmenu;
    QPushButton *btn_convert;
    QPlainTextEdit *output;
    // How far the running conversion is, with the time left.
    QProgressBar *progress;

private:
    struct Running;
    // Ends a running conversion within three seconds and removes its incomplete output.
    void stop_conversion();

    // The page's thread, for the conversion's thread.
    GuiThread gui_;
    std::unique_ptr<ConsoleRedirection> console_;
    std::shared_ptr<Running> running_;
};

} // namespace tessel
