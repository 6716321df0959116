// The files and folders the start makes: nothing written through what stands at a name the program
// owns, a full disk named at the first start, and a base folder that is no folder refused.
#include "common/FullDisk.h"
#include "common/PipeWatch.h"
#include "common/TempHome.h"
#include "common/doubles/TestServices.h"
#include "core/AppLog.h"
#include "core/AppState.h"
#include "core/Config.h"
#include "core/Startup.h"

#include "common/Files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

using namespace kx;
using kx::test::ReadAll;
using kx::test::WriteAll;

namespace {

QString LogText() { return QString::fromUtf8(ReadAll(App().LogFilePath)); }

// Every entry under root, links not followed, to see that nothing appeared there.
QStringList Entries(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    out.sort();
    return out;
}

// A link at each name the start installs or refreshes, to a file outside the folder or to
// nothing: the outside file keeps its bytes, nothing is made where a dangling link points, the
// link stays, and the log names each one. A user's own file that is a link to their copy stays
// theirs, silently.
TEST(OwnFilesTest, SupportFilesAreNeverWrittenThroughALink)
{
    const char* const owned[] = {"Map.html", "js/map.js", "changelog.html", "logo.jpg"};
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "dangling links" : "links to files elsewhere");
        QTemporaryDir installed, appData, elsewhere;
        ASSERT_TRUE(installed.isValid() && appData.isValid() && elsewhere.isValid());
        TestServices services;
        ResetAppState();
        App().LogFilePath = appData.filePath("KXTLog.log");
        QStringList names(std::begin(owned), std::end(owned));
        names << "config.cfg"; // installed only where missing, as a dangling link's name is
        for (const QString& name : names) {
            QDir().mkpath(QFileInfo(installed.filePath(name)).path());
            ASSERT_TRUE(WriteAll(installed.filePath(name), "installed " + name.toUtf8()));
            const QString target = elsewhere.filePath(QString(name).replace('/', '_'));
            if (!dangling) {
                ASSERT_TRUE(WriteAll(target, "the user's own file"));
            }
            QDir().mkpath(QFileInfo(appData.filePath(name)).path());
            ASSERT_TRUE(QFile::link(target, appData.filePath(name)));
        }
        // The user's tile address kept elsewhere: theirs, whatever it holds.
        ASSERT_TRUE(WriteAll(installed.filePath("js/tiles.js"), "installed tiles"));
        ASSERT_TRUE(WriteAll(elsewhere.filePath("tiles.js"), "the user's tiles"));
        ASSERT_TRUE(QFile::link(elsewhere.filePath("tiles.js"), appData.filePath("js/tiles.js")));
        const QStringList outsideBefore = Entries(elsewhere.path());

        const QHash<QString, QString> passed = InstallSupportFiles(installed.path(), appData.path());

        EXPECT_EQ(Entries(elsewhere.path()), outsideBefore) << "nothing made where a link points";
        for (const QString& file : outsideBefore)
            EXPECT_EQ(ReadAll(file), file.endsWith("tiles.js") ? "the user's tiles" : "the user's own file");
        EXPECT_EQ(QFileInfo(appData.filePath("js/tiles.js")).symLinkTarget(), elsewhere.filePath("tiles.js"));
        EXPECT_FALSE(passed.contains("js/tiles.js"));
        const QString log = LogText();
        EXPECT_FALSE(log.contains("tiles.js")) << log.toStdString();
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            const QString path = appData.filePath(name);
            EXPECT_TRUE(QFileInfo(path).isSymLink());
            // A user's own file that is a link to a file of theirs is theirs: neither written nor logged.
            const bool theirs = IsUserReplaceableSupportFile(name) && !dangling;
            const QString said = "Support file " + path + " is passed over: it is a symbolic link" +
                                 (dangling ? " to nothing" : "") + ", and the program writes no file through one.";
            EXPECT_EQ(log.contains(said), !theirs) << log.toStdString();
            EXPECT_EQ(passed.contains(name), !theirs);
        }
    }
}

// The log is the program's own file too: a link at its name, to a file elsewhere or to nothing,
// is never written through; once the link is gone the log is written again.
TEST(OwnFilesTest, TheLogIsNeverWrittenThroughALink)
{
    QTemporaryDir appData, elsewhere;
    ASSERT_TRUE(appData.isValid() && elsewhere.isValid());
    TestServices services;
    ResetAppState();
    App().LogFilePath = appData.filePath("KXTLog.log");
    const QString outside = elsewhere.filePath("notes.txt");
    const QString nowhere = elsewhere.filePath("made by nobody.log");
    ASSERT_TRUE(WriteAll(outside, "the user's notes\n"));
    for (const QString& target : {outside, nowhere}) {
        SCOPED_TRACE(target.toStdString());
        ASSERT_TRUE(QFile::link(target, App().LogFilePath));
        EXPECT_FALSE(WriteLog("a line"));
        EXPECT_FALSE(WriteLog("another line"));
        EXPECT_EQ(ReadAll(outside), "the user's notes\n");
        EXPECT_FALSE(QFileInfo::exists(nowhere));
        EXPECT_TRUE(QFileInfo(App().LogFilePath).isSymLink());
        ASSERT_TRUE(QFile::remove(App().LogFilePath));
    }
    EXPECT_TRUE(WriteLog("a line"));
    EXPECT_TRUE(LogText().contains("a line"));
    EXPECT_FALSE(QFileInfo(App().LogFilePath).isSymLink());
    CloseLog();
}

// The first start on a full disk cannot put config.cfg in place: the box names the full disk, the
// start goes on with the installed settings (the Documents folder as the base), and nothing is
// written into the configuration. With space again the next start installs it.
TEST(OwnFilesTest, FirstStartOnAFullDiskNamesItAndUsesTheInstalledSettings)
{
    test::TempHome home;
    TestServices services;
    ResetAppState();
    ASSERT_TRUE(QDir().mkpath(home.AppData()));
    {
        test::FullDiskForSaves full(home.AppData());
        QString error;
        ASSERT_TRUE(InitProgramValues("", &error)) << error.toStdString();
        EXPECT_GE(full.filled(), 1);
    }
    EXPECT_EQ(services.prompter.Texts(),
              QStringList{"The configuration file " + home.AppData() +
                          "/config.cfg could not be put in place: the disk is full. Free some space and try "
                          "again.\nThe program starts with the installed settings."});
    EXPECT_FALSE(QFileInfo::exists(home.AppData() + "/config.cfg"));
    EXPECT_EQ(App().BaseFolder, home.Documents());
    EXPECT_EQ(App().DataPath, home.Documents() + "/Kestrix Toolkit/Data");
    EXPECT_TRUE(QFileInfo(App().DataPath).isDir());
    EXPECT_FALSE(App().MigrateDataPrompt);

    services.prompter.shown.clear();
    ResetAppState();
    ASSERT_TRUE(InitProgramValues("", nullptr));
    EXPECT_TRUE(services.prompter.shown.empty());
    EXPECT_TRUE(ReadAll(home.AppData() + "/config.cfg").startsWith("'"));
    EXPECT_TRUE(ReadAll(home.AppData() + "/config.cfg").contains("basefolder::" + home.Documents().toUtf8()));
}

// A base folder that is something other than a folder is refused as a missing one is, and the box
// says what it is; nothing is made in its place.
TEST(OwnFilesTest, ABaseFolderThatIsNoFolderIsNamedForWhatItIs)
{
    struct Case {
        const char* name;
        const char* kind;
        QString base; // %H: the home folder
    } const cases[] = {
        {"a device", "a device", "/dev/null"},
        {"a named pipe", "a named pipe", "%H/pipe"},
        {"a plain file", "a file", "%H/a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        TestServices services;
        ResetAppState();
        test::PipeWatch pipe(home.Path() + "/pipe");
        ASSERT_TRUE(pipe.Made());
        ASSERT_TRUE(WriteAll(home.Path() + "/a file", "not a folder"));
        const QString base = QString(c.base).replace("%H", home.Path());
        ASSERT_TRUE(QDir().mkpath(home.AppData()));
        ASSERT_TRUE(WriteAll(home.AppData() + "/config.cfg",
                             ("basefolder::" + base + "\r\nparentfolder::/Kestrix Toolkit\r\ndata::/Data\r\n").toUtf8()));
        ASSERT_TRUE(InitProgramValues("", nullptr));
        const QString problem = "The base folder " + base + " is not a folder: it is " + c.kind +
                                ". Nothing is stored, so no transfer or certificate can be saved. Choose another "
                                "base folder under Folder Locations, or put a folder in its place, then start the "
                                "program again.";
        EXPECT_EQ(services.prompter.Texts().join("|").toStdString(), problem.toStdString());
        EXPECT_TRUE(LogText().contains(problem));
        EXPECT_FALSE(BaseFolderUsable());
        EXPECT_EQ(services.prompter.Texts().join("|").toStdString(), (problem + "|" + problem).toStdString());
        EXPECT_FALSE(pipe.Opened());
        EXPECT_FALSE(QFileInfo::exists(home.Documents()));
        EXPECT_TRUE(Entries(home.Path()).filter("Kestrix Toolkit").isEmpty());
    }
}

// A Documents folder (XDG_DOCUMENTS_DIR) that is a named pipe: refused as any base folder that is
// not a folder, never opened, and never written into config.cfg, which keeps its first-run line
// for the next start to look again.
TEST(OwnFilesTest, ADocumentsFolderThatIsAPipeIsRefusedAndNotSaved)
{
    test::TempHome home;
    TestServices services;
    ResetAppState();
    test::PipeWatch pipe(home.Path() + "/Papers");
    ASSERT_TRUE(pipe.Made());
    ASSERT_TRUE(QDir().mkpath(home.Path() + "/.config"));
    ASSERT_TRUE(WriteAll(home.Path() + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n"));
    ASSERT_TRUE(InitProgramValues("", nullptr));
    EXPECT_EQ(App().DocumentsFolder, pipe.Path());
    EXPECT_EQ(services.prompter.Texts(),
              QStringList{"The base folder " + pipe.Path() +
                          " (your Documents folder) is not a folder: it is a named pipe. Nothing is stored, so no "
                          "transfer or certificate can be saved. Choose another base folder under Folder "
                          "Locations, or put a folder in its place, then start the program again."});
    const QByteArray config = ReadAll(App().ConfigFilePath);
    EXPECT_TRUE(config.contains(kFirstRunMarker.toUtf8()));
    EXPECT_FALSE(config.contains(pipe.Path().toUtf8()));
    EXPECT_FALSE(App().MigrateDataPrompt);
    EXPECT_FALSE(BaseFolderUsable());
    EXPECT_FALSE(pipe.Opened());
    EXPECT_TRUE(Entries(home.Path()).filter("Kestrix Toolkit").isEmpty());
}

} // namespace
