#include "common/BuildTree.h"
#include "core/AppState.h"
#include "core/Config.h"
#include "core/Startup.h"
#include "common/TempHome.h"
#include "common/doubles/TestServices.h"

#include "common/Files.h"
#include "common/FullDisk.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

using namespace kx;
using kx::test::ReadAll;
using kx::test::WriteAll;

namespace {

// Every path under root with its size, to compare two states of a tree.
QStringList Snapshot(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        out << it.filePath() + ":" + QString::number(it.fileInfo().isDir() ? -1 : it.fileInfo().size());
    }
    out.sort();
    return out;
}

TEST(StartupTest, VersionTextSkipsTheThirdField)
{
    EXPECT_EQ(AppVersionText("3.4.0.6"), "3.4.6");
    EXPECT_EQ(AppVersionText("1.0.0.0"), "1.0.0");
    EXPECT_EQ(AppVersionText("10.02.7.12"), "10.2.12");
}

TEST(StartupTest, FirstRunCreatesConfigurationAndTreeSecondRunChangesNothing)
{
    test::TempHome home;
    TestServices services;
    ResetAppState();
    QString error;
    ASSERT_TRUE(InitProgramValues("", &error)) << error.toStdString();

    const AppState& a = App();
    EXPECT_EQ(a.AppDataFolder, home.AppData());
    EXPECT_EQ(a.ConfigFilePath, home.AppData() + "/config.cfg");
    EXPECT_EQ(a.LogFilePath, home.AppData() + "/KXTLog.log");
    EXPECT_EQ(a.DocumentsFolder, home.Documents());
    EXPECT_TRUE(a.MigrateDataPrompt);
    EXPECT_EQ(a.BaseFolder, home.Documents());
    const QString program = home.Documents() + "/Kestrix Toolkit";
    EXPECT_EQ(a.DataPath, program + "/Data");
    EXPECT_EQ(a.CertsPath, program + "/Certs/");
    EXPECT_EQ(a.TempFilePath, program + "/Data/~tmp");
    for (const char* sub : {"Data", "Certs", "Images", "csv", "kml"})
        EXPECT_TRUE(QFileInfo(program + "/" + sub).isDir()) << sub;
    const QByteArray cfg = ReadAll(a.ConfigFilePath);
    EXPECT_TRUE(cfg.contains("\r\nbasefolder::" + home.Documents().toUtf8() + "\r\n"));
    EXPECT_FALSE(cfg.contains(kFirstRunMarker.toUtf8()));
    EXPECT_FALSE(ShouldOfferMigration()) << "no old data folder, no question";

    const QStringList before = Snapshot(home.Path());
    const QByteArray cfgBefore = cfg;
    ResetAppState();
    ASSERT_TRUE(InitProgramValues("", &error));
    EXPECT_FALSE(App().MigrateDataPrompt);
    EXPECT_EQ(Snapshot(home.Path()), before);
    EXPECT_EQ(ReadAll(App().ConfigFilePath), cfgBefore);
}

TEST(StartupTest, MigrationIsOfferedOnlyWhenTheOldDataFolderExists)
{
    test::TempHome home;
    TestServices services;
    ResetAppState();
    QDir().mkpath(home.Documents() + "/Kestrix Toolkit/Data RQ2");
    ASSERT_TRUE(InitProgramValues("", nullptr));
    EXPECT_TRUE(ShouldOfferMigration());
    EXPECT_EQ(OldDataFolder(), home.Documents() + "/Kestrix Toolkit/Data RQ2");
    EXPECT_EQ(NewDataFolder(), home.Documents() + "/Kestrix Toolkit/Data");
}

TEST(StartupTest, ServiceCentreFileSetsModeNameAndLines)
{
    test::TempHome home;
    TestServices services;
    ResetAppState();
    QDir().mkpath(home.AppData());
    QFile f(home.AppData() + "/servicecentre.cfg");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("North Cables Ltd\r\n1 High Street\r\nFictonvale\r\n");
    f.close();
    ASSERT_TRUE(InitProgramValues("", nullptr));
    EXPECT_TRUE(App().ServiceCentreMode);
    EXPECT_EQ(App().ServiceCentreName, "North Cables Ltd");
    EXPECT_EQ(App().ServiceCentreLines, (QStringList{"1 High Street", "Fictonvale"}));
}

// A configuration that is no file to read is passed over, and the log says why: the installed
// settings apply and the folder is left where it is. With nothing installed either, the start is
// refused with the reason.
TEST(StartupTest, UnreadableConfigurationIsReported)
{
    test::TempHome home;
    TestServices services;
    ResetAppState();
    QDir().mkpath(home.AppData() + "/config.cfg"); // a folder where the file should be
    QString error;
    EXPECT_TRUE(InitProgramValues("", &error)) << error.toStdString();
    EXPECT_EQ(App().BaseFolder, home.Documents());
    EXPECT_EQ(App().DataPath, home.Documents() + "/Kestrix Toolkit/Data");
    EXPECT_FALSE(App().MigrateDataPrompt);
    EXPECT_TRUE(QFileInfo(home.AppData() + "/config.cfg").isDir());
    EXPECT_TRUE(ReadAll(App().LogFilePath)
                    .contains((home.AppData() + "/config.cfg is not a file that can be read: it is a folder.").toUtf8()));

    QTemporaryDir nothingInstalled;
    const QByteArray saved = qgetenv("KX_ASSETS_DIR");
    qputenv("KX_ASSETS_DIR", nothingInstalled.path().toUtf8());
    ResetAppState();
    EXPECT_FALSE(InitProgramValues("", &error));
    if (saved.isEmpty()) qunsetenv("KX_ASSETS_DIR");
    else qputenv("KX_ASSETS_DIR", saved);
    EXPECT_TRUE(error.contains("config.cfg"));
}

TEST(StartupTest, DocumentsFolderSetToTheRootFallsBackToHome)
{
    test::TempHome home;
    QDir().mkpath(home.Path() + "/.config");
    // Every spelling of the root, as cleaning the path makes it.
    for (const char* root : {"/", "/./", "/.", "/tmp/..", "//."}) {
        QFile f(home.Path() + "/.config/user-dirs.dirs");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("XDG_DOCUMENTS_DIR=\"") + root + "\"\n");
        f.close();
        EXPECT_EQ(XdgUserFolders().GetShellFolder("Personal"), home.Path()) << root;
    }
    EXPECT_EQ(XdgUserFolders().GetShellFolder("AppData"), home.Path() + "/.local/share");
    EXPECT_EQ(XdgUserFolders().GetShellFolder("Desktop"), "");
}

// Runs the rest of a test in a folder of its own and goes back afterwards.
struct WorkingFolder {
    explicit WorkingFolder(const QString& path) { ok = QDir().mkpath(path) && QDir::setCurrent(path); }
    ~WorkingFolder() { QDir::setCurrent(started); }
    QString started = QDir::currentPath();
    bool ok = false;
};

// Every folder named "Kestrix Toolkit" under root.
QStringList ProgramFolders(const QString& root)
{
    QStringList out;
    QDirIterator it(root, {"Kestrix Toolkit"}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    return out;
}

// A base folder the user chose that is not there (a drive or share not mounted), or that is no
// full path, is reported in a box and in the log, naming it and what to do, and nothing is made
// there or anywhere else; the start goes on. Only the Documents folder, the default base, is made
// when missing. Transfers and certificates then refuse with the same message.
TEST(StartupTest, ChosenBaseFolderThatIsNotThereIsReportedAndNothingIsMade)
{
    const struct {
        const char* name;
        QString base; // %H: the home folder
        bool reported;
    } cases[] = {
        {"drive not mounted", "%H/media/survey drive", true},
        {"relative, up from the working folder", "../../etc", true},
        {"relative name", "Survey Drive", true},
        {"no base at all", "", true},
        {"a file, not a folder", "%H/a file", true},
        {"the Documents folder, missing", "%H/Documents", false},
        {"a folder that is there", "%H/elsewhere", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        TestServices services;
        ResetAppState();
        const QString base = QString(c.base).replace("%H", home.Path());
        ASSERT_TRUE(QDir().mkpath(home.Path() + "/elsewhere"));
        ASSERT_TRUE(WriteAll(home.Path() + "/a file", "not a folder"));
        ASSERT_TRUE(QDir().mkpath(home.AppData()));
        ASSERT_TRUE(WriteAll(home.AppData() + "/config.cfg", ("basefolder::" + base +
                                                              "\r\nparentfolder::/Kestrix Toolkit\r\ndata::/Data\r\n"
                                                              "certs::/Certs\r\nimages::/Images\r\ncsv::/csv\r\n"
                                                              "kml::/kml\r\n")
                                                                 .toUtf8()));
        WorkingFolder work(home.Path() + "/started/here");
        ASSERT_TRUE(work.ok);
        QString error;
        ASSERT_TRUE(InitProgramValues("", &error)) << error.toStdString();
        EXPECT_EQ(App().BaseFolder, base);
        if (!c.reported) {
            EXPECT_TRUE(services.prompter.shown.empty());
            EXPECT_TRUE(QFileInfo(base + "/Kestrix Toolkit/Data").isDir());
            EXPECT_TRUE(BaseFolderUsable());
            EXPECT_TRUE(services.prompter.shown.empty());
            continue;
        }
        const QStringList shown = services.prompter.Texts();
        ASSERT_EQ(shown.size(), 1);
        const QString problem = shown[0];
        EXPECT_EQ(problem, BaseFolderProblem());
        EXPECT_TRUE(problem.startsWith("The base folder " + (base.startsWith('/') ? base : "\"" + base + "\"")))
            << problem.toStdString();
        EXPECT_TRUE(problem.contains("Folder Locations")) << problem.toStdString();
        EXPECT_TRUE(QString::fromUtf8(ReadAll(App().LogFilePath)).contains(problem));
        EXPECT_EQ(ProgramFolders(home.Path()), QStringList());
        EXPECT_FALSE(QFileInfo::exists(home.Path() + "/media"));
        EXPECT_FALSE(QFileInfo::exists(home.Path() + "/Documents"));
        // The check at the start of a transfer or a certificate says the same and refuses.
        EXPECT_FALSE(BaseFolderUsable());
        EXPECT_EQ(services.prompter.Texts(), QStringList({problem, problem}));
        EXPECT_EQ(ProgramFolders(home.Path()), QStringList());
    }
}

// The XDG rules allow only "$HOME/..." or a full path as the Documents folder; a relative one is
// invalid, and the Documents folder in the home folder is used instead.
TEST(StartupTest, RelativeDocumentsFolderFallsBackToDocumentsInHome)
{
    test::TempHome home;
    TestServices services;
    ASSERT_TRUE(QDir().mkpath(home.Path() + "/.config"));
    WorkingFolder work(home.Path() + "/started/here");
    ASSERT_TRUE(work.ok);
    for (const char* relative : {"Docs", "./Docs", "../../etc", "Documents"}) {
        SCOPED_TRACE(relative);
        ASSERT_TRUE(WriteAll(home.Path() + "/.config/user-dirs.dirs",
                             QByteArray("XDG_DOCUMENTS_DIR=\"") + relative + "\"\n"));
        EXPECT_EQ(XdgUserFolders().GetShellFolder("Personal"), home.Documents());
        ResetAppState();
        ASSERT_TRUE(InitProgramValues("", nullptr));
        EXPECT_EQ(App().DocumentsFolder, home.Documents());
        EXPECT_EQ(App().BaseFolder, home.Documents());
        EXPECT_EQ(App().DataPath, home.Documents() + "/Kestrix Toolkit/Data");
        EXPECT_TRUE(services.prompter.shown.empty());
        EXPECT_EQ(ProgramFolders(home.Path()), QStringList{home.Documents() + "/Kestrix Toolkit"});
    }
}

// The support files are found from the program's own folder: in a build tree (moved or not) the
// copy at its top, never the source tree or a path compiled in.
TEST(StartupTest, SupportFilesComeFromTheProgramsOwnTree)
{
    const QByteArray saved = qgetenv("KX_ASSETS_DIR");
    qunsetenv("KX_ASSETS_DIR");
    const QString found = AssetsDir();
    if (!saved.isEmpty()) qputenv("KX_ASSETS_DIR", saved);
    EXPECT_EQ(found, test::BuildTreeFile("share/kestrix"));
    EXPECT_TRUE(found.startsWith(QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../..")));
    EXPECT_TRUE(QFileInfo::exists(found + "/config.cfg"));
}

// After an upgrade the program's own support files follow the installed ones; what a user or a
// service centre may have replaced stays theirs, and nothing identical is rewritten.
TEST(StartupTest, SupportFilesRefreshedWhenStaleAndUsersOwnKept)
{
    QTemporaryDir installed, appData;
    ASSERT_TRUE(installed.isValid() && appData.isValid());
    const QDateTime old(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);
    struct Case {
        const char* path;
        const char* installed; // nullptr: not installed
        const char* before;    // nullptr: missing in AppDataFolder
        const char* after;     // nullptr: still missing
        bool untouched;        // not written at all (its modification time stays)
    } const cases[] = {
        {"Map.html", "<html>new page</html>", "<html>old page</html>", "<html>new page</html>", false},
        {"js/map.js", "//--center--\n//--points--\nnew", "//--center--\n//--points--\n",
         "//--center--\n//--points--\nnew", false},
        {"changelog.html", "<h3>1.0.0</h3>", "<h3>0.9.0</h3> and an older, longer page", "<h3>1.0.0</h3>", false},
        {"logo.jpg", "maker logo 2", "maker logo 1", "maker logo 2", false},
        {"js/live.js", "same", "same", "same", true},
        {"js/tiles.js", "installed tiles", "the user's tile service", "the user's tile service", true},
        {"logoa.jpg", "approved centre", "the centre's own logo", "the centre's own logo", true},
        {"config.cfg", "installed settings", "the user's folders", "the user's folders", true},
        {"s.jpg", nullptr, "the centre's signature", "the centre's signature", true},
        {"KXTLog.log", nullptr, "log", "log", true},
        {"help/index.html", "help", nullptr, "help", false}, // a new folder too
    };
    for (const Case& c : cases) {
        if (c.installed) {
            QDir().mkpath(QFileInfo(installed.filePath(c.path)).path());
            ASSERT_TRUE(WriteAll(installed.filePath(c.path), c.installed));
        }
        if (c.before) {
            const QString target = appData.filePath(c.path);
            QDir().mkpath(QFileInfo(target).path());
            ASSERT_TRUE(WriteAll(target, c.before));
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.setFileTime(old, QFileDevice::FileModificationTime));
        }
    }
    InstallSupportFiles(installed.path(), appData.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QFileInfo target(appData.filePath(c.path));
        ASSERT_TRUE(target.exists());
        EXPECT_EQ(ReadAll(target.filePath()), QByteArray(c.after));
        if (c.untouched) EXPECT_EQ(target.lastModified().toUTC(), old);
        else EXPECT_NE(target.lastModified().toUTC(), old);
        EXPECT_TRUE(target.isWritable());
    }
    EXPECT_TRUE(IsUserReplaceableSupportFile("js/tiles.js"));
    EXPECT_FALSE(IsUserReplaceableSupportFile("js/map.js"));
}

// Every start runs the refresh: a map page left by an older version is replaced by the build's own.
TEST(StartupTest, StartReplacesAStaleMapPage)
{
    test::TempHome home;
    TestServices services;
    ResetAppState();
    ASSERT_TRUE(QDir().mkpath(home.AppData()));
    ASSERT_TRUE(WriteAll(home.AppData() + "/Map.html", "<html>an older map page</html>"));
    ASSERT_TRUE(InitProgramValues("", nullptr));
    const QString installed = AssetsDir() + "/Map.html";
    ASSERT_TRUE(QFileInfo::exists(installed));
    EXPECT_EQ(ReadAll(home.AppData() + "/Map.html"), ReadAll(installed));
}

// A start on a disk that is full: the stale map page and the settings stay as they were (never
// emptied), a missing support file is not put in place at all, and the log says why.
TEST(StartupTest, StartOnAFullDiskKeepsEveryFileWhole)
{
    test::TempHome home;
    TestServices services;
    ResetAppState();
    ASSERT_TRUE(QDir().mkpath(home.AppData()));
    const QByteArray page = "<html>an older map page</html>";
    ASSERT_TRUE(WriteAll(home.AppData() + "/Map.html", page));
    // The installed settings, still waiting for their first run: the start rewrites them.
    const QByteArray settings = ReadAll(AssetsDir() + "/config.cfg");
    ASSERT_TRUE(settings.contains(kFirstRunMarker.toUtf8()));
    ASSERT_TRUE(WriteAll(home.AppData() + "/config.cfg", settings));
    {
        test::FullDiskForSaves full(home.AppData());
        ASSERT_TRUE(InitProgramValues("", nullptr));
        EXPECT_GE(full.filled(), 3); // the page, a missing file, the settings
    }
    EXPECT_EQ(ReadAll(home.AppData() + "/Map.html"), page);
    EXPECT_EQ(ReadAll(home.AppData() + "/config.cfg"), settings);
    EXPECT_FALSE(QFileInfo::exists(home.AppData() + "/js/map.js"));
    const QString log = QString::fromUtf8(ReadAll(App().LogFilePath));
    const QString full = ": the disk is full. Free some space and try again.";
    EXPECT_TRUE(log.contains("Could not refresh support file " + home.AppData() + "/Map.html" + full))
        << log.toStdString();
    EXPECT_TRUE(log.contains("Could not install support file " + home.AppData() + "/js/map.js" + full));
    EXPECT_TRUE(log.contains("Configure: could not rewrite " + App().ConfigFilePath + full));

    // Space again: the next start refreshes the page.
    ResetAppState();
    ASSERT_TRUE(InitProgramValues("", nullptr));
    EXPECT_EQ(ReadAll(home.AppData() + "/Map.html"), ReadAll(AssetsDir() + "/Map.html"));
    EXPECT_EQ(ReadAll(home.AppData() + "/js/map.js"), ReadAll(AssetsDir() + "/js/map.js"));
}

#ifdef KX_TOOLKIT_EXE
TEST(StartupTest, ProgramStartedWithAFreshHomeCreatesItsFiles)
{
    test::TempHome home;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.Path());
    env.insert("XDG_DATA_HOME", home.Path() + "/.local/share");
    env.insert("XDG_CONFIG_HOME", home.Path() + "/.config");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    // The program of this build tree, wherever the tree was moved.
    p.start(test::BuildTreeFile("src/kxtoolkit"), {});
    ASSERT_TRUE(p.waitForStarted(10000));
    const QString data = home.Documents() + "/Kestrix Toolkit/Data";
    QDeadlineTimer deadline(20000);
    while (!(QFileInfo(data).isDir() && QFileInfo::exists(home.AppData() + "/config.cfg")) && !deadline.hasExpired())
        QThread::msleep(50);
    p.kill();
    p.waitForFinished(5000);
    EXPECT_TRUE(QFileInfo::exists(home.AppData() + "/config.cfg"));
    for (const char* sub : {"Data", "Certs", "Images", "csv", "kml"})
        EXPECT_TRUE(QFileInfo(home.Documents() + "/Kestrix Toolkit/" + sub).isDir()) << sub;
}
#endif

} // namespace
