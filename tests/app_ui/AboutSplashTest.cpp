/*
 * Tests the About box, the splash window and the folder-settings buttons on a main window built
 * for a fresh user. Each test calls Start, which loads the program values and then builds and
 * initialises the main window; the About, splash and paths windows are reached through the main
 * window's accessors. Closing a window queues its deletion, so Unload flushes those deletions and
 * QPointers show whether a window went. Pages the program opens are recorded by the test services
 * in svc.shell.opened.
 */
#include "UiTestSupport.h"

#include "common/Keyboard.h"

#include "core/MakerDetails.h"
#include "core/Startup.h"
#include "app/frmMain.h"
#include "platform/LabelButton.h"
#include "common/doubles/TestServices.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace kx {

class AboutSplashTest : public ::testing::Test {
protected:
    test::FreshUser user;
    TestServices svc;
    // Owns the main window; reset destroys it so that a later Start can build a new one.
    std::unique_ptr<frmMain> w;

    void Start()
    {
        QString error;
        // Program values must load before the main window is built; error carries the reason when
        // they do not.
        ASSERT_TRUE(InitProgramValues({}, &error)) << error.toStdString();
        w = std::make_unique<frmMain>();
        w->InitMainWindow();
    }
    // Delivers only pending deferred-delete events, so a window closed with deletion queued is
    // destroyed now and any QPointer to it reads null.
    static void Unload() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(AboutSplashTest, AboutShowsTheVersionsAndAsksToConnect)
{
    Start();
    w->ShowAbout();
    QPointer<frmAbout> about = w->AboutWindow();
    ASSERT_TRUE(about);
    EXPECT_EQ(about->windowTitle(), "About Kestrix Toolkit");
    EXPECT_EQ(about->lblVersion->text(), App().AppVersion);
    EXPECT_EQ(about->lblFVersion->text(), "Please connect to a device and reopen this box");
    EXPECT_EQ(about->lblSupport->text(), "Support");

    // While it is open it is not refreshed.
    App().FirmwareVersionReply = "#FVVer-5255-3";
    // A second ShowAbout while the box is open returns the same window and keeps its old firmware
    // text, though a reply is now stored.
    w->ShowAbout();
    EXPECT_EQ(w->AboutWindow(), about.data());
    EXPECT_EQ(about->lblFVersion->text(), "Please connect to a device and reopen this box");

    QTest::mouseClick(about->lblSupport, Qt::LeftButton);
    ASSERT_EQ(svc.shell.opened.size(), 1u);
    EXPECT_TRUE(svc.shell.opened[0].endsWith("/technical-support/#technical-support"));
    EXPECT_TRUE(svc.shell.opened[0].startsWith("https://"));
    // The address is the maker's block's, the one the certificate reads too.
    EXPECT_EQ(svc.shell.opened[0], Maker().supportPage);

    // Closed and opened again, it shows the reply stored meanwhile.
    about->close();
    // Closing queues the deletion; after Unload the QPointer is null, so the next ShowAbout builds
    // a new box that reads the stored reply.
    Unload();
    EXPECT_FALSE(about);
    w->ShowAbout();
    ASSERT_NE(w->AboutWindow(), nullptr);
    EXPECT_EQ(w->AboutWindow()->lblFVersion->text(), "#FVVer-5255-3");
}

TEST_F(AboutSplashTest, SplashShowsForItsTimeWhenTheConfigurationAsks)
{
    Start(); // the installed configuration asks for it
    QPointer<frmSplash> splash = w->SplashWindow();
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->parentWidget(), nullptr);
    EXPECT_EQ(splash->lblProductName->text(), "Toolkit");
    EXPECT_EQ(splash->lblVersion->text(), "Version " + App().AppVersion);
    // The window is up at once; the splash goes on a timer.
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->SplashTimer()->isActive());
    EXPECT_EQ(w->SplashTimer()->interval(), 3000);
    // Restarting the timer with 0 fires it on the next event-loop turn instead of after 3000 ms;
    // QTRY keeps the loop running for up to 10 s until the splash hides.
    w->SplashTimer()->start(0);
    QTRY_VERIFY_WITH_TIMEOUT(!splash->isVisible(), 10000);
    EXPECT_TRUE(splash); // hidden, still loaded
}

TEST_F(AboutSplashTest, NoSplashWhenTheConfigurationSaysNo)
{
    // Both "False" and "0" must turn the splash off; each pass writes its own configuration and
    // destroys the window before the next.
    for (const char* value : {"False", "0"}) {
        test::FreshUser fresh;
        fresh.WriteConfig("basefolder::" + fresh.Documents().toUtf8() + "\r\nparentfolder::/K\r\ndata::/Data\r\n"
                          "ShowSplash::" + value + "\r\n");
        Start();
        EXPECT_EQ(w->SplashWindow(), nullptr) << value;
        EXPECT_FALSE(w->SplashTimer()->isActive());
        w.reset();
    }
}

TEST_F(AboutSplashTest, AKeyOrAClickClosesTheSplash)
{
    Start();
    QPointer<frmSplash> splash = w->SplashWindow();
    ASSERT_TRUE(splash);
    QTest::keyClick(splash.data(), Qt::Key_Space);
    Unload();
    EXPECT_FALSE(splash);
    // The timer then finds nothing to hide.
    w->SplashTimer()->start(0);
    QTest::qWait(1);

    w.reset();
    Start();
    splash = w->SplashWindow();
    ASSERT_TRUE(splash);
    QTest::mouseClick(splash->lblProductName, Qt::LeftButton);
    Unload();
    EXPECT_FALSE(splash);
}

// The buttons of About and of the folder settings are reached by Tab in reading order and press
// from the keyboard and from a screen reader.
TEST_F(AboutSplashTest, AboutAndFolderButtonsWorkFromTheKeyboardAndForScreenReaders)
{
    Start();
    w->ShowAbout();
    w->ShowPaths();
    frmAbout* about = w->AboutWindow();
    frmPaths* paths = w->PathsWindow();
    ASSERT_TRUE(about && paths);
    // Each case gives a window, its buttons in the expected Tab order, and the accessible name of
    // the button at the same index.
    const struct {
        QWidget* window;
        std::vector<QWidget*> order;
        std::vector<QString> names;
    } cases[] = {
        {about, {about->lblSupport}, {"Support"}},
        {paths, {paths->lblBasePathBrowse, paths->lblSavePaths, paths->lblExit},
         {"Choose the location for the Kestrix folder", "Save", "Exit"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window->objectName().toStdString());
        // The first Tab from the window must land on the first button of the case's order.
        QTest::keyClick(c.window, Qt::Key_Tab);
        ASSERT_EQ(c.window->focusWidget(), c.order.front());
        EXPECT_EQ(test::TabChain(*c.window), c.order);
        for (size_t i = 0; i < c.order.size(); ++i) EXPECT_EQ(test::AccessibleName(c.order[i]), c.names[i]);
    }

    QTest::keyClick(about->lblSupport, Qt::Key_Space);
    test::PressAccessibly(about->lblSupport);
    // The key press and the accessible press each open the support page once, hence two equal
    // entries.
    EXPECT_EQ(svc.shell.opened, std::vector<QString>(2, Maker().supportPage));

    QPointer<frmPaths> open(paths);
    test::PressAccessibly(paths->lblExit);
    Unload();
    EXPECT_TRUE(open.isNull());
}

} // namespace kx
