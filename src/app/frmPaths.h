#pragma once
// "File Locations": moves the program's folder tree to another base folder. Nothing changes
// program-wide until Save, and the new paths are used from the next start.
#include "core/Config.h"

#include <QWidget>

class QLabel;

namespace kx {

class LabelButton;

class frmPaths : public QWidget {
    Q_OBJECT
public:
    // Owned by the main window; closing it unloads it.
    explicit frmPaths(QWidget* owner = nullptr);

    // True while the window holds no unsaved change of the base folder.
    bool PathsSaved = true;

    // lblBasePath's text changes only here; the preview follows it.
    void SetBasePath(const QString& text);
    // "...": the folder chooser; a chosen folder becomes the base shown.
    void ChooseBasePath();
    // False when the configuration could not be written.
    bool SavePaths();
    // False when the user kept the window open.
    bool ExitPaths();

    QLabel* lblBasePath = nullptr;
    LabelButton* lblBasePathBrowse = nullptr;
    QLabel* lblDataPath = nullptr;
    QLabel* lblCertsPath = nullptr;
    QLabel* lblImagesPath = nullptr;
    QLabel* lblcsvPath = nullptr;
    QLabel* lblkmlPath = nullptr;
    LabelButton* lblSavePaths = nullptr;
    LabelButton* lblExit = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void Load();
    bool MayLeave();
    bool leaving_ = false;
    // The folder settings as config.cfg held them when the window opened, the base as saved since.
    FolderSettings loaded_;
};

} // namespace kx
