// The program's lifetime, in the application's own event loop as main() runs it, with the real Qt
// boxes and file dialogs: it ends through Exit or the main window's close, never because a box or
// dialog closed while the main window waits hidden behind a data view.
#include "app_link/AppEndToEnd.h"

#include "app/MainTransfer.h"
#include "charts/frmPieByMonthMode2.h"
#include "common/Files.h"
#include "common/RealDialogs.h"
#include "views/ViewTestSupport.h"
#include "views/frmViewData.h"

#include "Records.h"

#include <QApplication>
#include <QDir>
#include <QPointer>

using kx::test::DialogAnswerer;
using kxtest::WaitFor;

namespace {

// Counts the requests to end the event loop that reach the application.
class QuitWatch : public QObject {
public:
    QuitWatch() { qApp->installEventFilter(this); }
    ~QuitWatch() override { qApp->removeEventFilter(this); }
    int quits = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == qApp && e->type() == QEvent::Quit) ++quits;
        return false;
    }
};

class AppLifetime : public kxtest::AppEndToEndTest {
protected:
    // Runs the scenario inside QApplication::exec(); returns when the program's event loop ends.
    // A scenario that never ends the program is stopped after a minute, with a failure.
    void RunProgram(const std::function<void()>& scenario)
    {
        bool done = false;
        // As main() wires it: the main window says when the program ends.
        const QMetaObject::Connection ends =
            QObject::connect(&W(), &kx::frmMain::programEnded, qApp, [] { QCoreApplication::quit(); });
        QTimer::singleShot(0, qApp, [&] {
            scenario();
            done = true;
            if (HasFatalFailure()) QCoreApplication::exit(98); // stopped half way: no Exit came
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
        guard.start(60000);
        const int rc = QApplication::exec();
        QObject::disconnect(ends);
        EXPECT_TRUE(done);
        EXPECT_NE(rc, 99) << "the program did not end";
    }

    QString StoreLocatorFile(const QString& name)
    {
        const QString path = home.Path() + "/stored/" + name;
        EXPECT_TRUE(QDir().mkpath(home.Path() + "/stored"));
        EXPECT_TRUE(kx::test::WriteAll(path, kxtest::DataFileBytes("Survey Team,BRQ4,00099999",
                                                                   kx::sim::GenerateLocatorRecords(
                                                                       300, QDateTime(QDate(2024, 2, 2), QTime(9, 0))))));
        return path;
    }

    kx::frmViewData* WaitLocatorView()
    {
        EXPECT_TRUE(WaitFor([this] {
            kx::frmViewBase* v = program->Transfer().DataView();
            return v && v->Ready();
        }));
        return qobject_cast<kx::frmViewData*>(program->Transfer().DataView());
    }

    QuitWatch watch;
};

} // namespace

TEST_F(AppLifetime, BoxesAndDialogsClosingLeaveTheProgramRunning)
{
    const QString file = StoreLocatorFile("Site.kdf");
    ASSERT_TRUE(QDir().mkpath(kx::App().ImagesPath));
    const QString existing = kx::App().ImagesPath + "site.jpg";
    ASSERT_TRUE(kx::test::WriteAll(existing, "old"));
    kx::test::RealDialogServices real;
    DialogAnswerer user;
    int quitsWhileOpen = -1;
    int quitsBeforeExit = -1;

    RunProgram([&] {
        // Open, through the real file dialog: the main window hides behind the view.
        user.steps = {DialogAnswerer::Choose(file)};
        Click(W().lblOpenExistingFile);
        QPointer<kx::frmViewData> view = WaitLocatorView();
        ASSERT_TRUE(view);
        ASSERT_FALSE(W().isVisible());
        view->ShowLocatorUsagePie();
        QPointer<kx::frmPieByMonthMode2> pie = view->findChild<kx::frmPieByMonthMode2*>();
        ASSERT_TRUE(pie);

        // Save Image onto an existing name (replaced after the question), then into a folder that
        // does not exist (the failure told), each box coming while no window is active yet; then a
        // box with no owner at all.
        user.steps = {DialogAnswerer::NoWindowActiveAfter(DialogAnswerer::Choose(existing)),
                      DialogAnswerer::Press(QMessageBox::Yes),
                      DialogAnswerer::NoWindowActiveAfter(
                          DialogAnswerer::Choose(kx::App().ImagesPath + "no such folder/x.jpg")),
                      DialogAnswerer::Press(QMessageBox::Ok), DialogAnswerer::Press(QMessageBox::Ok)};
        QTest::mouseClick(pie->lblSaveAsImage, Qt::LeftButton);
        QTest::mouseClick(pie->lblSaveAsImage, Qt::LeftButton);
        QMessageBox::information(nullptr, "Kestrix Toolkit", "A box of its own.");
        // Whatever the closing boxes set off has had its turn.
        QCoreApplication::sendPostedEvents();

        ASSERT_EQ(user.seen.size(), 6u);
        EXPECT_TRUE(user.seen[2].text.contains("already exists")) << user.seen[2].text.toStdString();
        EXPECT_TRUE(user.seen[4].text.contains("could not be saved")) << user.seen[4].text.toStdString();
        // The program's own boxes belong to a window of the program.
        for (std::size_t i : {2u, 4u}) EXPECT_NE(user.seen[i].owner, nullptr) << i;
        quitsWhileOpen = watch.quits;
        EXPECT_TRUE(view && view->isVisible());
        EXPECT_TRUE(pie && pie->isVisible());
        EXPECT_FALSE(W().isVisible());
        EXPECT_NE(kx::test::ReadAll(existing), "old");

        // Closing the view brings the main window back; its Exit ends the program.
        view->close();
        EXPECT_TRUE(W().isVisible());
        quitsBeforeExit = watch.quits;
        Click(kx::test::Named<kx::LabelButton>(W(), "lblExit"));
    });
    EXPECT_EQ(quitsWhileOpen, 0);
    EXPECT_EQ(quitsBeforeExit, 0);
    EXPECT_GE(watch.quits, 1);
}

// Exit and the main window's close end the program, also while the main window waits hidden
// behind a data view (which then goes without bringing the main window back).
TEST_F(AppLifetime, ExitAndTheMainWindowsCloseEndTheProgram)
{
    const struct {
        const char* name;
        bool exitButton;
        bool viewOpen;
    } cases[] = {{"Exit", true, false}, {"close", false, false}, {"close behind a view", false, true}};
    for (const auto& c : cases) {
        StartProgram();
        const QString file = StoreLocatorFile("Site.kdf");
        watch.quits = 0;
        int quitsBefore = -1;
        QPointer<kx::frmViewData> view;
        RunProgram([&] {
            if (c.viewOpen) {
                services.dialogs.answers = {file};
                Click(W().lblOpenExistingFile);
                view = WaitLocatorView();
                ASSERT_TRUE(view);
                EXPECT_FALSE(W().isVisible());
            }
            quitsBefore = watch.quits;
            if (c.exitButton) Click(kx::test::Named<kx::LabelButton>(W(), "lblExit"));
            else W().close();
        });
        EXPECT_EQ(quitsBefore, 0) << c.name;
        EXPECT_GE(watch.quits, 1) << c.name;
        EXPECT_FALSE(W().isVisible()) << c.name;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(view.isNull()) << c.name;
    }
}

// A base folder the user chose that is not there: the real box at the start, shown before the
// program's event loop runs, is answered, and the program runs on until Exit.
TEST_F(AppLifetime, MissingBaseFolderBoxAtTheStartLeavesTheProgramRunning)
{
    const QString base = home.Path() + "/media/survey drive";
    ASSERT_TRUE(kx::test::WriteAll(kx::App().ConfigFilePath,
                                   ("basefolder::" + base + "\r\nparentfolder::/Kestrix Toolkit\r\ndata::/Data\r\n").toUtf8()));
    kx::test::RealDialogServices real;
    DialogAnswerer user;
    user.steps = {DialogAnswerer::Press(QMessageBox::Ok)};
    watch.quits = 0;
    StartProgram();
    ASSERT_EQ(user.seen.size(), 1u);
    EXPECT_TRUE(user.seen[0].text.startsWith("The base folder " + base + " does not exist")) << user.seen[0].text.toStdString();
    int quitsBeforeExit = -1;
    RunProgram([&] {
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(W().isVisible());
        quitsBeforeExit = watch.quits;
        Click(kx::test::Named<kx::LabelButton>(W(), "lblExit"));
    });
    EXPECT_EQ(quitsBeforeExit, 0);
    EXPECT_GE(watch.quits, 1);
    EXPECT_FALSE(QFileInfo::exists(home.Path() + "/media"));
}
