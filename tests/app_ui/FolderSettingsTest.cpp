#include "UiTestSupport.h"

#include "core/Config.h"
#include "core/Startup.h"
#include "app/frmPaths.h"
#include "platform/LabelButton.h"
#include "common/doubles/TestServices.h"
#include "common/PipeWatch.h"
#include "common/FullDisk.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolTip>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace kx {

class FolderSettingsTest : public ::testing::Test {
protected:
    test::FreshUser user;
    TestServices svc;
    QPointer<frmPaths> paths;

    void SetUp() override
    {
        user.WriteConfig("' Kestrix Toolkit folders\r\n"
                         "basefolder::" + user.Documents().toUtf8() + "\r\n"
                         "parentfolder::/Kestrix Toolkit\r\n"
                         "data::/MyData\r\n"
                         "certs::/Certs\r\n"
                         "extra::kept as it was\r\n"
                         "images::/Images\r\n"
                         "csv::/csv\r\n"
                         "kml::/kml\r\n");
        QString error;
        ASSERT_TRUE(InitProgramValues({}, &error)) << error.toStdString();
        paths = new frmPaths;
        paths->show();
    }
    void TearDown() override
    {
        delete paths.data();
    }

    QString Config() const { return test::ReadText(App().ConfigFilePath); }
    void Click(LabelButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
};

TEST_F(FolderSettingsTest, OpensOnTheConfiguredFolders)
{
    EXPECT_EQ(paths->windowTitle(), "File Locations");
    EXPECT_EQ(paths->lblBasePath->text(), user.Documents());
    EXPECT_EQ(paths->lblDataPath->text(), user.Documents() + "/Kestrix Toolkit/MyData");
    EXPECT_EQ(paths->lblkmlPath->text(), user.Documents() + "/Kestrix Toolkit/kml");
    EXPECT_FALSE(paths->lblDataPath->isEnabled());
    EXPECT_TRUE(paths->PathsSaved);
}

TEST_F(FolderSettingsTest, ExitRightAwayAsksNothing)
{
    Click(paths->lblExit);
    EXPECT_TRUE(svc.prompter.shown.empty());
    EXPECT_FALSE(paths->isVisible());
}

TEST_F(FolderSettingsTest, ChoosingAFolderChangesOnlyThePreview)
{
    const QString before = Config();
    const QString base = user.Home() + "/elsewhere";
    svc.dialogs.answers = {base};
    Click(paths->lblBasePathBrowse);
    ASSERT_EQ(svc.dialogs.requests.size(), 1u);
    EXPECT_EQ(svc.dialogs.requests[0].title, "Choose folder");
    EXPECT_EQ(paths->lblBasePath->text(), base);
    EXPECT_EQ(paths->lblDataPath->text(), base + "/Kestrix Toolkit/MyData");
    EXPECT_EQ(paths->lblCertsPath->text(), base + "/Kestrix Toolkit/Certs");
    EXPECT_FALSE(paths->PathsSaved);
    EXPECT_EQ(App().BaseFolder, user.Documents());
    EXPECT_EQ(Config(), before);

    // Using the chooser again and cancelling it keeps the warning.
    svc.dialogs.answers = {std::nullopt};
    Click(paths->lblBasePathBrowse);
    EXPECT_EQ(paths->lblBasePath->text(), base);
    EXPECT_FALSE(paths->PathsSaved);

    svc.prompter.answers = {Answer::No};
    Click(paths->lblExit);
    ASSERT_EQ(svc.prompter.shown.size(), 1u);
    EXPECT_EQ(svc.prompter.shown[0].text, "You have not saved your changes.\nExit without saving?");
    EXPECT_EQ(svc.prompter.shown[0].title, "Question");
    EXPECT_EQ(svc.prompter.shown[0].buttons, Buttons::YesNo);
    EXPECT_TRUE(paths->isVisible());

    // The close box asks the same.
    svc.prompter.answers = {Answer::No};
    EXPECT_FALSE(paths->close());
    svc.prompter.answers = {Answer::Yes};
    EXPECT_TRUE(paths->close());
    EXPECT_EQ(Config(), before);
}

// A folder's name is shown as written, in its label and in the label's tool tip: one that looks like
// HTML never names a file to load ("&#47;" is a slash to HTML).
TEST_F(FolderSettingsTest, FolderNamedLikeHtmlIsShownAsWritten)
{
    QTemporaryDir pipes;
    test::PipeWatch pipe(pipes.filePath("pipe"));
    ASSERT_TRUE(pipe.Made());
    const QString base = user.Home() + "/<img src=" + pipe.Path().replace('/', "&#47;") + ">";
    svc.dialogs.answers = {base};
    Click(paths->lblBasePathBrowse);
    ASSERT_EQ(paths->lblBasePath->text(), base);
    EXPECT_EQ(paths->lblBasePath->textFormat(), Qt::PlainText);
    QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), paths->lblBasePath->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(paths->lblBasePath, &hover);
    ASSERT_TRUE(QToolTip::isVisible());
    QWidget* tip = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
    ASSERT_TRUE(tip);
    tip->grab();
    EXPECT_EQ(qobject_cast<QLabel*>(tip)->text(), paths->lblBasePath->toolTip());
    QTextDocument shown;
    shown.setHtml(paths->lblBasePath->toolTip());
    EXPECT_EQ(shown.toPlainText(), base);
    QToolTip::hideText();
    EXPECT_FALSE(pipe.Opened());
    svc.prompter.answers = {Answer::Yes};
}

TEST_F(FolderSettingsTest, ChoosingTheSameFolderIsNoChange)
{
    svc.dialogs.answers = {user.Documents()};
    Click(paths->lblBasePathBrowse);
    EXPECT_TRUE(paths->PathsSaved);
    // Going elsewhere and back to the configured folder leaves nothing unsaved either.
    svc.dialogs.answers = {user.Home() + "/elsewhere", user.Documents()};
    Click(paths->lblBasePathBrowse);
    EXPECT_FALSE(paths->PathsSaved);
    Click(paths->lblBasePathBrowse);
    EXPECT_TRUE(paths->PathsSaved);
}

TEST_F(FolderSettingsTest, SaveWritesTheShownValuesAndKeepsTheOtherLines)
{
    const QString base = user.Home() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(base)); // the folder dialog offers only folders that are there
    svc.dialogs.answers = {base};
    Click(paths->lblBasePathBrowse);
    Click(paths->lblSavePaths);

    EXPECT_EQ(Config(), "' Kestrix Toolkit folders\r\n"
                        "basefolder::" + base + "\r\n"
                        "parentfolder::/Kestrix Toolkit\r\n"
                        "data::/MyData\r\n"
                        "certs::/Certs\r\n"
                        "extra::kept as it was\r\n"
                        "images::/Images\r\n"
                        "csv::/csv\r\n"
                        "kml::/kml\r\n"
                        "ShowSplash::False\r\n");
    const QStringList texts = svc.prompter.Texts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], "If you change the location of your data files, you will need to\n"
                        "manually copy your old files to the new location.");
    EXPECT_EQ(texts[1], "Settings saved.\nThe new settings will take effect next time you open the Toolkit");
    EXPECT_EQ(svc.prompter.shown[1].title, "Information");
    EXPECT_TRUE(paths->PathsSaved);
    EXPECT_EQ(App().BaseFolder, base);
    EXPECT_TRUE(QFileInfo(base + "/Kestrix Toolkit/MyData").isDir());
    EXPECT_TRUE(QFileInfo(base + "/Kestrix Toolkit/kml").isDir());
    // The paths in use stay until the next start.
    EXPECT_EQ(App().DataPath, user.Documents() + "/Kestrix Toolkit/MyData");

    Click(paths->lblExit);
    EXPECT_EQ(svc.prompter.shown.size(), 2u);
    EXPECT_FALSE(paths->isVisible());

    // The next start reads what was saved.
    ResetAppState();
    QString error;
    ASSERT_TRUE(InitProgramValues({}, &error));
    EXPECT_EQ(App().DataPath, base + "/Kestrix Toolkit/MyData");
}

// Two copies of the program: one saves another base folder while the other runs. The other's
// window, opened afterwards, shows the saved settings, and its Save without a change writes
// nothing; a window open meanwhile that saves its own choice changes only the base folder, so
// a setting the first copy saved stays.
TEST_F(FolderSettingsTest, ASaveByAnotherCopyIsShownAndKept)
{
    const QString theirs = user.Home() + "/their drive";
    const QString mine = user.Home() + "/my drive";
    ASSERT_TRUE(QDir().mkpath(theirs) && QDir().mkpath(mine));
    const QByteArray saved = ("' Kestrix Toolkit folders\r\n"
                              "basefolder::" + theirs.toUtf8() + "\r\n"
                              "parentfolder::/Kestrix Toolkit\r\n"
                              "data::/TheirData\r\n"
                              "certs::/Certs\r\n"
                              "images::/Images\r\n"
                              "csv::/csv\r\n"
                              "kml::/kml\r\n"
                              "ShowSplash::1\r\n");
    // Saved by the other copy while this window was open: this window's own choice is written
    // over the file as it stands now.
    user.WriteConfig(saved);
    svc.dialogs.answers = {mine};
    Click(paths->lblBasePathBrowse);
    Click(paths->lblSavePaths);
    EXPECT_EQ(Config(), QString::fromUtf8(saved).replace("basefolder::" + theirs, "basefolder::" + mine));
    Click(paths->lblExit);

    // The other copy saves again; this copy's window opened afterwards shows that, not what this
    // copy started with, and Save without a change leaves the file as the other copy wrote it.
    user.WriteConfig(saved);
    svc.prompter.shown.clear();
    paths = new frmPaths;
    paths->show();
    EXPECT_EQ(paths->lblBasePath->text(), theirs);
    EXPECT_EQ(paths->lblDataPath->text(), theirs + "/Kestrix Toolkit/TheirData");
    EXPECT_TRUE(paths->PathsSaved);
    EXPECT_TRUE(paths->SavePaths());
    EXPECT_EQ(Config().toUtf8(), saved);
    EXPECT_EQ(svc.prompter.Texts().size(), 2);
    EXPECT_TRUE(svc.prompter.Saw("Settings saved."));
}

TEST_F(FolderSettingsTest, AFailedWriteSaysSoAndChangesNothing)
{
    App().ConfigFilePath = user.Home() + "/no such folder/config.cfg";
    svc.dialogs.answers = {user.Home() + "/elsewhere"};
    Click(paths->lblBasePathBrowse);
    EXPECT_FALSE(paths->SavePaths());
    EXPECT_TRUE(svc.prompter.Saw("The settings could not be saved to " + App().ConfigFilePath));
    EXPECT_FALSE(svc.prompter.Saw("Settings saved."));
    EXPECT_FALSE(paths->PathsSaved);
    EXPECT_EQ(App().BaseFolder, user.Documents());
    EXPECT_FALSE(QFileInfo::exists(user.Home() + "/elsewhere"));
}

// A disk that fills while the settings are saved: the box names the full disk, and the settings
// file stays as it was.
TEST_F(FolderSettingsTest, AFullDiskIsNamedAndTheSettingsKept)
{
    const QString before = Config();
    svc.dialogs.answers = {user.Home() + "/elsewhere"};
    Click(paths->lblBasePathBrowse);
    svc.prompter.shown.clear();
    {
        test::FullDiskForSaves full(QFileInfo(App().ConfigFilePath).absolutePath());
        EXPECT_FALSE(paths->SavePaths());
        EXPECT_EQ(full.filled(), 1);
    }
    ASSERT_EQ(svc.prompter.shown.size(), 2u); // the word about the old files, then the failure
    EXPECT_EQ(svc.prompter.shown[1].text, "The settings could not be saved to " + App().ConfigFilePath +
                                              ":\nthe disk is full. Free some space and try again.");
    EXPECT_EQ(Config(), before);
    EXPECT_FALSE(paths->PathsSaved);
    EXPECT_EQ(App().BaseFolder, user.Documents());
    const QDir folder(QFileInfo(App().ConfigFilePath).absolutePath());
    EXPECT_EQ(folder.entryList({"config.cfg*"}, QDir::Files | QDir::Hidden), QStringList{"config.cfg"});
}

TEST(MergeFolderSettings, PlacesEverySettingAmongTheLinesThatAreRead)
{
    FolderSettings s{"/b", "/P", "/Data", "/Certs", "/Images", "/csv", "/kml", true};
    const QStringList all = {"basefolder::/b", "parentfolder::/P", "data::/Data", "certs::/Certs",
                             "images::/Images", "csv::/csv", "kml::/kml", "ShowSplash::True"};
    // An empty file gets the settings alone.
    EXPECT_EQ(MergeFolderSettings({}, s), all);
    // A header comment stays first; missing settings follow the ones found.
    EXPECT_EQ(MergeFolderSettings({"' head", "basefolder::/old", "' note"}, s),
              QStringList({"' head", "basefolder::/b", "parentfolder::/P", "data::/Data", "certs::/Certs",
                           "images::/Images", "csv::/csv", "kml::/kml", "ShowSplash::True", "' note"}));
    // A commented-out setting is left alone, and a key written twice is set twice.
    EXPECT_EQ(MergeFolderSettings({"'data::/x", "csv::/a", "csv::/b"}, s).mid(0, 3),
              QStringList({"'data::/x", "csv::/csv", "csv::/csv"}));
    // A line that already says the same stays as written; one that says otherwise is replaced.
    EXPECT_EQ(MergeFolderSettings({"ShowSplash::1", "basefolder::/b"}, s).mid(0, 2),
              QStringList({"ShowSplash::1", "basefolder::/b"}));
    EXPECT_EQ(MergeFolderSettings({"ShowSplash::0"}, s).mid(0, 1), QStringList{"ShowSplash::True"});
    // Settings that would stand past the tenth line come first instead.
    QStringList longHeader;
    for (int i = 0; i < 6; ++i) longHeader << QString("' comment %1").arg(i);
    const QStringList merged = MergeFolderSettings(longHeader + QStringList{"basefolder::/old"}, s);
    EXPECT_EQ(merged.mid(0, 8), all);
    EXPECT_EQ(merged.mid(8), longHeader);
}

} // namespace kx
