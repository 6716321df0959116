/*
 * Builds the "File Locations" window: a framed base-folder label with a "..." chooser, five greyed
 * preview labels, and Save and Exit. Load reads the folder settings into loaded_, and SetBasePath
 * shows the base and derives the previews from it. ChooseBasePath feeds a chosen folder into
 * SetBasePath, and SavePaths writes the base only when it differs from loaded_, then sets the
 * program's base folder and creates the folders. Exit and the close box both pass through
 * MayLeave, and leaving_ stops the close() from ExitPaths from asking twice.
 */
#include "app/frmPaths.h"

#include "core/AppState.h"
#include "core/Config.h"
#include "platform/LabelButton.h"
#include "platform/Services.h"
#include "platform/PlainText.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kx {

namespace {
// Bordered is the base label the user changes; the others are disabled so they read as a preview.
// The horizontal policy Ignored keeps a long path from widening the layout, so the minimum width
// of 360 sets the column instead.
QLabel* PathLabel(QWidget* parent, bool bordered)
{
    auto* l = new QLabel(parent);
    l->setMinimumWidth(360);
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (bordered) {
        l->setFrameShape(QFrame::Box);
        l->setMargin(3);
    } else {
        l->setEnabled(false);
    }
    return l;
}
} // namespace

frmPaths::frmPaths(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::CustomizeWindowHint)
{
    // Each close deletes the window; the main window keeps it only in a QPointer, which then turns
    // null.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("frmPaths");
    setWindowTitle("File Locations");

    auto* title = new QLabel("Data file paths", this);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPointSizeF(14);
    title->setFont(tf);

    lblBasePath = PathLabel(this, true);
    lblBasePathBrowse = new LabelButton("...", this);
    lblBasePathBrowse->setFixedWidth(32);
    // Its text says nothing when read aloud.
    lblBasePathBrowse->setAccessibleName("Choose the location for the Kestrix folder");
    lblDataPath = PathLabel(this, false);
    lblCertsPath = PathLabel(this, false);
    lblImagesPath = PathLabel(this, false);
    lblcsvPath = PathLabel(this, false);
    lblkmlPath = PathLabel(this, false);
    lblSavePaths = new LabelButton("Save", this);
    lblExit = new LabelButton("Exit", this);
    lblSavePaths->setFixedWidth(90);
    lblExit->setFixedWidth(90);

    auto* base = new QHBoxLayout;
    base->addWidget(lblBasePath, 1);
    base->addWidget(lblBasePathBrowse);

    auto* grid = new QGridLayout;
    // Each pair gives a caption for column 0 and the preview label beside it in column 1.
    const QList<QPair<QString, QLabel*>> rows = {{"Data", lblDataPath},
                                                 {"Certificates", lblCertsPath},
                                                 {"Chart Images", lblImagesPath},
                                                 {"csv Files", lblcsvPath},
                                                 {"kml Files", lblkmlPath}};
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(new QLabel(rows[i].first, this), i, 0);
        grid->addWidget(rows[i].second, i, 1);
    }
    // Only the preview column takes spare width.
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(12);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(lblSavePaths);
    buttons->addWidget(lblExit);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 14, 16, 14);
    v->setSpacing(10);
    v->addWidget(title);
    v->addWidget(new QLabel("Choose the location for the Kestrix folder:", this));
    v->addLayout(base);
    v->addLayout(grid);
    v->addLayout(buttons);
    // The window takes the layout's own size, but is at least 520 wide: a hint of 480 by 300
    // becomes 520 by 300.
    setFixedSize(sizeHint().expandedTo(QSize(520, 0)));

    connect(lblBasePathBrowse, &LabelButton::clicked, this, &frmPaths::ChooseBasePath);
    connect(lblSavePaths, &LabelButton::clicked, this, &frmPaths::SavePaths);
    connect(lblExit, &LabelButton::clicked, this, &frmPaths::ExitPaths);
    // Load runs after the labels exist, because SetBasePath writes into them.
    Load();
    ShowLabelsAsWritten(*this);
}

void frmPaths::Load()
{
    // The file as it stands now: another copy of the program may have saved since this one started.
    loaded_ = FolderSettingsInFile(FolderSettingsOf(App())).value_or(FolderSettingsOf(App()));
    // The base shown matches loaded_, so PathsSaved starts true.
    SetBasePath(loaded_.baseFolder);
}

void frmPaths::SetBasePath(const QString& text)
{
    const FolderSettings& s = loaded_;
    lblBasePath->setText(text);
    lblBasePath->setToolTip(ToolTipAsWritten(text));
    // Choosing the saved base again clears the unsaved flag.
    PathsSaved = text == s.baseFolder;
    // Only the preview follows the choice; the program's folders change at Save.
    lblDataPath->setText(CollapseSeparators(text + s.parentFolder + s.dataFolder));
    lblCertsPath->setText(CollapseSeparators(text + s.parentFolder + s.certsFolder));
    lblImagesPath->setText(CollapseSeparators(text + s.parentFolder + s.imagesFolder));
    lblcsvPath->setText(CollapseSeparators(text + s.parentFolder + s.csvFolder));
    lblkmlPath->setText(CollapseSeparators(text + s.parentFolder + s.kmlFolder));
}

void frmPaths::ChooseBasePath()
{
    // The chooser opens at the base now shown; a cancel or an empty answer leaves that base as it
    // was.
    const auto chosen = Svc().dialogs->ChooseFolder("Choose folder", lblBasePath->text());
    if (chosen && !chosen->isEmpty()) SetBasePath(*chosen);
}

bool frmPaths::SavePaths()
{
    AppState& a = App();
    // This notice comes before anything is written, also when the base is unchanged.
    Svc().prompter->Message("If you change the location of your data files, you will need to\n"
                            "manually copy your old files to the new location.");
    const QString base = lblBasePath->text();
    QString error;
    // Only what the user changed is written: with no change, a setting another copy saved since
    // this window opened stays.
    if (base != loaded_.baseFolder && !SaveBaseFolder(base, &error)) {
        Svc().prompter->Ask("The settings could not be saved to " + a.ConfigFilePath + ":\n" + error, "Warning",
                            Buttons::Ok, Icon::Warning);
        // On failure the window stays open and PathsSaved stays false, so leaving still asks.
        return false;
    }
    // From here on, SetBasePath compares against the base just saved.
    loaded_.baseFolder = base;
    a.BaseFolder = base;
    CreateFolders();
    PathsSaved = true;
    // The answer is not read; OK and Cancel end the same way.
    Svc().prompter->Ask("Settings saved.\nThe new settings will take effect next time you open the Toolkit",
                        "Information", Buttons::OkCancel, Icon::Information);
    return true;
}

bool frmPaths::MayLeave()
{
    // The question is asked only while a change is unsaved.
    return PathsSaved || Svc().prompter->Ask("You have not saved your changes.\nExit without saving?", "Question",
                                             Buttons::YesNo, Icon::Question) == Answer::Yes;
}

bool frmPaths::ExitPaths()
{
    if (!MayLeave()) return false;
    // Set before close(), so closeEvent accepts without asking again.
    leaving_ = true;
    close();
    return true;
}

void frmPaths::closeEvent(QCloseEvent* e)
{
    // The close box asks the same question as Exit.
    if (leaving_ || MayLeave()) {
        leaving_ = true;
        e->accept();
    } else {
        e->ignore();
    }
}

} // namespace kx
