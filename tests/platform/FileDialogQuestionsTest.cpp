// The questions around the real file dialogs show file names as written. A name that looks like
// HTML ("&#47;" is a slash to HTML) would otherwise name a picture to load, and a named pipe among
// those hangs the program for good. The replace question is the program's own; the dialog's own
// questions (delete, not found) are made plain by the program-wide guard the
// test program installs as the program does; the open dialog deletes and renames nothing.
#include "common/Files.h"
#include "common/PipeWatch.h"
#include "common/RealDialogs.h"
#include "platform/PlainText.h"

#include <QAction>
#include <QFileSystemModel>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <functional>
#include <gtest/gtest.h>

namespace kx {
namespace {

using test::DialogAnswerer;
using test::PipeWatch;

class FileDialogQuestions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pipe.Made());
        ASSERT_TRUE(test::WriteAll(Path(), "kept"));
    }
    QString Path() const { return dir.filePath(name); }

    // A file dialog's step: once its list holds the file, makes it the current one and acts on it.
    DialogAnswerer::Step OnTheFile(std::function<void(QFileDialog*, QListView*, const QModelIndex&)> act)
    {
        return [this, act](QDialog* d) {
            auto* f = qobject_cast<QFileDialog*>(d);
            auto* model = f ? f->findChild<QFileSystemModel*>() : nullptr;
            auto* list = f ? f->findChild<QListView*>("listView") : nullptr;
            if (!model || !list) return d->reject();
            auto* poll = new QTimer(f);
            QObject::connect(poll, &QTimer::timeout, f, [=, path = Path(), tries = 0]() mutable {
                const QModelIndex index = model->index(path);
                if (++tries > 1000) return f->reject(); // never listed: fails, not hangs
                if (!index.isValid() || list->rootIndex() != index.parent()) return; // not listed yet
                poll->stop();
                poll->deleteLater();
                list->setCurrentIndex(index);
                list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                act(f, list, index);
            });
            poll->start(5);
        };
    }
    // The file's context menu, and in it the entry action, as a user picks it.
    static void FromMenu(QFileDialog* f, QListView* list, const QModelIndex& index, const char* action)
    {
        QTimer::singleShot(0, f, [] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) menu->close();
        });
        emit list->customContextMenuRequested(list->visualRect(index).center());
        if (auto* a = f->findChild<QAction*>(action); a && a->isEnabled()) a->trigger();
    }

    QTemporaryDir dir, pipes;
    PipeWatch pipe{pipes.filePath("pipe")};
    const QString name = "<img src=" + QString(pipe.Path()).replace('/', "&#47;") + ">.kdf";
    test::RealDialogServices real;
    DialogAnswerer user;
    test::BoxesSeen boxes;
};

// The save dialog asks about replacing in the program's box; No brings the dialog back at the name.
TEST_F(FileDialogQuestions, ReplacingIsAskedInTheProgramsBox)
{
    user.steps = {DialogAnswerer::AcceptProposed(), boxes.Look(QMessageBox::No), DialogAnswerer::AcceptProposed(),
                  boxes.Look(QMessageBox::Yes)};
    const std::optional<QString> chosen = Svc().dialogs->SaveFile("Save", dir.path(), name, "kdf (*.kdf)");
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(QFileInfo(*chosen).fileName(), name);
    const QString question = *chosen + " already exists.\nDo you want to replace it?";
    boxes.ExpectShownAsWritten({question, question});
    EXPECT_FALSE(pipe.Opened());
    ASSERT_EQ(user.seen.size(), 4u);
    EXPECT_TRUE(user.seen[2].fileDialog);
    EXPECT_FALSE(user.seen[2].confirmsOverwrite); // never the dialog's own question
    EXPECT_EQ(user.seen[2].selected, QStringList{*chosen});
    EXPECT_EQ(test::ReadAll(Path()), "kept"); // the dialog writes nothing itself
}

// Each question the dialogs still ask about a file they show or a name typed into them.
TEST_F(FileDialogQuestions, TheDialogsOwnQuestionsShowNamesAsWritten)
{
    const QString missing = dir.filePath("<img src=" + QString(pipe.Path()).replace('/', "&#47;") + ">.missing");
    struct Case {
        const char* what;
        std::function<void()> show;
        std::vector<DialogAnswerer::Step> steps;
        QString expected;
    };
    auto save = [this] { Svc().dialogs->SaveFile("Save", dir.path(), "new.kdf", "kdf (*.kdf)"); };
    const std::vector<Case> cases = {
        {"deleting in the save dialog", save,
         {OnTheFile([](QFileDialog* f, QListView* list, const QModelIndex& index) {
             FromMenu(f, list, index, "qt_delete_action");
         }),
          boxes.Look(QMessageBox::No)},
         "Are you sure you want to delete '" + name + "'?"},
        {"a file not found in the open dialog", [this] { Svc().dialogs->OpenFile("Open", dir.path(), "kdf (*.kdf)"); },
         {DialogAnswerer::Choose(missing), boxes.Look(QMessageBox::Ok)},
         QFileInfo(missing).fileName() + "\nFile not found.\nPlease verify the correct file name was given."},
        {"a folder not found in the folder dialog", [this] { Svc().dialogs->ChooseFolder("Folder", dir.path()); },
         {DialogAnswerer::Choose(missing), boxes.Look(QMessageBox::Ok)},
         QFileInfo(missing).fileName() + "\nDirectory not found.\nPlease verify the correct directory name was given."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes = {};
        user.seen.clear();
        user.steps.assign(c.steps.begin(), c.steps.end()); // then the dialog is cancelled
        c.show();
        boxes.ExpectShownAsWritten({c.expected});
        EXPECT_FALSE(pipe.Opened());
        EXPECT_EQ(user.Boxes(), 1);
        EXPECT_EQ(test::ReadAll(Path()), "kept");
    }
}

// Opening needs no deleting or renaming: the open dialog offers neither.
TEST_F(FileDialogQuestions, TheOpenDialogDeletesAndRenamesNothing)
{
    user.steps = {OnTheFile([](QFileDialog* f, QListView* list, const QModelIndex& index) {
        FromMenu(f, list, index, "qt_delete_action");
        FromMenu(f, list, index, "qt_rename_action");
        QTest::keyClick(list, Qt::Key_Delete);
        f->reject();
    })};
    EXPECT_FALSE(Svc().dialogs->OpenFile("Open", dir.path(), "kdf (*.kdf)").has_value());
    EXPECT_EQ(user.Boxes(), 0);
    ASSERT_EQ(user.seen.size(), 1u);
    EXPECT_EQ(test::ReadAll(Path()), "kept");
    EXPECT_FALSE(pipe.Opened());
}

// Every label shows its text as written once polished, before it is sized or drawn; tool tips keep
// their markup, which is escaped.
TEST(LabelGuard, LabelsArePlainOnceShown)
{
    QTemporaryDir pipes;
    PipeWatch pipe(pipes.filePath("pipe"));
    ASSERT_TRUE(pipe.Made());
    const QString outside = "<img src=" + pipe.Path() + ">";
    QWidget window;
    auto* plain = new QLabel(outside, &window);
    ShowLabelsAsWritten(window);
    auto* later = new QLabel(&window); // made after the window's own call: only the guard reaches it
    EXPECT_EQ(later->textFormat(), Qt::AutoText);
    later->move(0, 40);
    later->setText(outside);
    window.show();
    window.grab();
    EXPECT_EQ(plain->textFormat(), Qt::PlainText);
    EXPECT_EQ(later->textFormat(), Qt::PlainText);
    EXPECT_FALSE(pipe.Opened());

    QToolTip::showText(window.mapToGlobal(QPoint(1, 1)), ToolTipAsWritten(outside), &window);
    QLabel* tip = nullptr; // a window of its own
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!tip && w->objectName() == "qtooltip_label") tip = qobject_cast<QLabel*>(w);
    ASSERT_NE(tip, nullptr);
    EXPECT_NE(tip->textFormat(), Qt::PlainText);
    EXPECT_EQ(tip->text(), ToolTipAsWritten(outside));
    tip->grab();
    EXPECT_FALSE(pipe.Opened());
    QToolTip::hideText();
}

} // namespace
} // namespace kx
