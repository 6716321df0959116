// The program as the desktop sees it once installed: this build tree is installed into a scratch
// prefix with `cmake --install`, the menu entry, icon and file type are checked where XDG desktops
// look for them and with the desktop's own tools, and a .kdf file in a folder with blanks in its
// name is opened the way a file manager opens it.
#include "common/Checkers.h"
#include "common/Files.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <map>
#include <memory>

namespace {

using kx::test::ReadAll;
using kx::test::WriteAll;

struct ToolRun {
    int exitCode = -1;
    QByteArray out;
};

ToolRun RunTool(const QString& program, const QStringList& args, int timeoutMs = 120000)
{
    ToolRun r;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        r.out = p.readAll() + "\n(did not finish)";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAll();
    return r;
}

// The keys of the [Desktop Entry] group.
std::map<QString, QString> DesktopEntry(const QString& path)
{
    std::map<QString, QString> keys;
    bool inGroup = false;
    for (const QByteArray& raw : ReadAll(path).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith('[')) inGroup = line == "[Desktop Entry]";
        const qsizetype eq = line.indexOf('=');
        if (inGroup && eq > 0 && !line.startsWith('#')) keys[line.left(eq).trimmed()] = line.mid(eq + 1).trimmed();
    }
    return keys;
}

class DesktopInstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        prefix_ = std::make_unique<QTemporaryDir>();
        const ToolRun r = RunTool(QStringLiteral(KX_CMAKE_COMMAND),
                                  {"--install", QStringLiteral(KX_BINARY_DIR), "--prefix", prefix_->path()});
        installLog_ = r.out;
        installed_ = r.exitCode == 0;
    }
    static void TearDownTestSuite() { prefix_.reset(); }
    void SetUp() override { ASSERT_TRUE(installed_) << installLog_.constData(); }

    struct ProgramRun {
        bool running = false; // still running when the line was logged or the wait ended
        bool logged = false;
        QByteArray log, output;
    };
    // Starts the installed program with a fresh home, in workingDir when one is given, waits until
    // its application log holds `line` (or it ends, or a minute passes), and ends it.
    static ProgramRun RunUntilLogged(const QString& program, const QStringList& args, const QString& home,
                                     const QString& workingDir, const QByteArray& line)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("PATH", Installed("bin") + ":" + env.value("PATH"));
        env.remove("KX_ASSETS_DIR"); // the installed program finds its own support files
        env.insert("KX_SERIAL_PORTS", "");
        env.insert("KX_UPDATE_URL", "");
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (!workingDir.isEmpty()) p.setWorkingDirectory(workingDir);
        p.start(program, args);
        ProgramRun r;
        if (!p.waitForStarted(10000)) return r;
        const QString log = home + "/.local/share/kestrix/KXTLog.log";
        QDeadlineTimer deadline(60000);
        while (!ReadAll(log).contains(line) && p.state() == QProcess::Running && !deadline.hasExpired())
            QThread::msleep(50);
        r.running = p.state() == QProcess::Running;
        p.kill();
        p.waitForFinished(5000);
        r.log = ReadAll(log);
        r.logged = r.log.contains(line);
        r.output = p.readAll();
        return r;
    }

    static QString Share(const QString& rel) { return prefix_->path() + "/share/" + rel; }
    static QString Installed(const QString& rel) { return prefix_->path() + "/" + rel; }

    static inline std::unique_ptr<QTemporaryDir> prefix_;
    static inline QByteArray installLog_;
    static inline bool installed_ = false;
};

TEST_F(DesktopInstallTest, FilesLandWhereTheDesktopLooks)
{
    for (const char* rel : {"bin/kxtoolkit", "share/applications/kestrix-toolkit.desktop",
                            "share/icons/hicolor/scalable/apps/kestrix-toolkit.svg",
                            "share/icons/hicolor/scalable/mimetypes/application-x-kestrix-kdf.svg",
                            "share/mime/packages/kestrix-toolkit.xml", "share/kestrix/Map.html",
                            "share/kestrix/changelog.html"})
        EXPECT_TRUE(QFileInfo(Installed(rel)).isFile()) << rel << "\n" << installLog_.constData();
    EXPECT_TRUE(QFileInfo(Installed("bin/kxtoolkit")).isExecutable());
    // The icons are drawings of their own, readable SVG.
    for (const char* icon : {"apps/kestrix-toolkit.svg", "mimetypes/application-x-kestrix-kdf.svg"}) {
        const QByteArray svg = ReadAll(Share(QString("icons/hicolor/scalable/") + icon));
        EXPECT_TRUE(svg.contains("<svg") && svg.contains("viewBox=\"0 0 48 48\"")) << icon;
    }
}

TEST_F(DesktopInstallTest, MenuEntryStartsTheProgramWithTheFile)
{
    const QString entry = Share("applications/kestrix-toolkit.desktop");
    auto keys = DesktopEntry(entry);
    EXPECT_EQ(keys["Type"], "Application");
    EXPECT_EQ(keys["Name"], "Kestrix Toolkit");
    EXPECT_EQ(keys["Exec"], "kxtoolkit %f");
    EXPECT_EQ(keys["Icon"], "kestrix-toolkit");
    EXPECT_EQ(keys["Terminal"], "false");
    EXPECT_TRUE(keys["MimeType"].split(';').contains("application/x-kestrix-kdf")) << keys["MimeType"].toStdString();

    if (QStandardPaths::findExecutable("desktop-file-validate").isEmpty())
        KX_SKIP_WITHOUT("desktop-file-validate (desktop-file-utils) is not installed");
    const ToolRun valid = RunTool("desktop-file-validate", {entry});
    EXPECT_EQ(valid.exitCode, 0) << valid.out.constData();
    EXPECT_TRUE(valid.out.trimmed().isEmpty()) << "no warnings either:\n" << valid.out.constData();
    // The install refreshed its prefix's desktop database: .kdf files go to the toolkit.
    const QByteArray cache = ReadAll(Share("applications/mimeinfo.cache"));
    EXPECT_TRUE(cache.contains("application/x-kestrix-kdf=kestrix-toolkit.desktop;")) << installLog_.constData();
}

TEST_F(DesktopInstallTest, KdfFilesAreTheirOwnType)
{
    const QByteArray xml = ReadAll(Share("mime/packages/kestrix-toolkit.xml"));
    if (!QStandardPaths::findExecutable("xmllint").isEmpty()) {
        const ToolRun lint = RunTool("xmllint", {"--noout", Share("mime/packages/kestrix-toolkit.xml")});
        EXPECT_EQ(lint.exitCode, 0) << lint.out.constData();
    }
    if (QStandardPaths::findExecutable("update-mime-database").isEmpty())
        KX_SKIP_WITHOUT("update-mime-database (shared-mime-info) is not installed");
    // The install refreshed its prefix's MIME database.
    EXPECT_TRUE(ReadAll(Share("mime/globs2")).contains(":application/x-kestrix-kdf:*.kdf")) << installLog_.constData();

    // A program of the desktop that reads the MIME database of this prefix (and no user's own)
    // sees a .kdf file as a Kestrix data file, a kind of text.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_DATA_DIRS", (prefix_->path() + "/share:/usr/share").toUtf8());
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile("/nowhere/Field Crew 2026.kdf", QMimeDatabase::MatchExtension);
    EXPECT_EQ(type.name(), "application/x-kestrix-kdf");
    EXPECT_EQ(type.comment(), "Kestrix data file");
    EXPECT_TRUE(type.inherits("text/plain"));
    EXPECT_EQ(type.iconName(), "application-x-kestrix-kdf");
}

// A file manager runs the entry's Exec line with %f replaced by the file's path as one argument.
// The data view, once it has read the file, logs the lines it skipped: the file's one bad line
// shows that the view, not only the main window, opened this very file.
TEST_F(DesktopInstallTest, DoubleClickedFileOpensInItsDataView)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString folder = home.path() + "/My Surveys/Week 50";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + "/Field Crew ARQ4 2026.kdf";
    QByteArray bytes = "Field Crew,ARQ4,00012345\r\n";
    for (int s = 0; s < 5; ++s) bytes += "0512261015" + QByteArray::number(10 + s) + "1115128112300+00+00P\r\n";
    bytes += "not a record\r\n\x1A\r\n";
    ASSERT_TRUE(WriteAll(file, bytes));

    const QStringList exec =
        DesktopEntry(Share("applications/kestrix-toolkit.desktop"))["Exec"].split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(exec.size(), 2);
    ASSERT_EQ(exec[1], "%f");
    const QString program = QStandardPaths::findExecutable(exec[0], {Installed("bin")});
    ASSERT_FALSE(program.isEmpty());

    const ProgramRun r = RunUntilLogged(program, {file}, home.path(), QString(),
                                        "1 lines of Field Crew ARQ4 2026.kdf were detected as invalid and skipped.");
    EXPECT_TRUE(r.running) << "the program ended:\n" << r.output.constData();
    EXPECT_TRUE(r.logged) << r.log.constData() << r.output.constData();
    // The support files came from the installed share/kestrix.
    EXPECT_EQ(ReadAll(home.path() + "/.local/share/kestrix/Map.html"), ReadAll(Share("kestrix/Map.html")));
}

// Started from a shell in a folder that holds the file: a relative name is taken from the working
// folder, even when the data folder holds a file of the same name (one bad line here, two there).
TEST_F(DesktopInstallTest, RelativeFileNameIsTakenFromTheWorkingFolder)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid() && QDir().mkpath(work.path() + "/week 50"));
    const QByteArray records = "Field Crew,ARQ4,00012345\r\n0512261015101115128112300+00+00P\r\n";
    ASSERT_TRUE(WriteAll(work.path() + "/dur.kdf", records + "not a record\r\n\x1A\r\n"));
    ASSERT_TRUE(WriteAll(work.path() + "/week 50/dur.kdf", records + "not a record\r\n\x1A\r\n"));
    for (const QString& arg : {QString("dur.kdf"), QString("./week 50/dur.kdf")}) {
        QTemporaryDir home; // each start its own, so each log holds only its own lines
        const QString data = home.path() + "/Documents/Kestrix Toolkit/Data";
        ASSERT_TRUE(QDir().mkpath(data));
        ASSERT_TRUE(WriteAll(data + "/dur.kdf", records + "bad\r\nbad\r\n\x1A\r\n"));
        const ProgramRun r = RunUntilLogged(Installed("bin/kxtoolkit"), {arg}, home.path(), work.path(),
                                            "1 lines of dur.kdf were detected as invalid and skipped.");
        EXPECT_TRUE(r.running) << arg.toStdString() << ": the program ended:\n" << r.output.constData();
        EXPECT_TRUE(r.logged) << arg.toStdString() << "\n" << r.log.constData() << r.output.constData();
        EXPECT_FALSE(r.log.contains("2 lines of dur.kdf")) << arg.toStdString();
    }
}

} // namespace
