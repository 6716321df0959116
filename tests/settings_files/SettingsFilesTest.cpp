// Every file the program reads from its settings folder, through the program's own reading
// function, with a named pipe, a link to /dev/zero, a folder or an oversized file in its place:
// never waited on, never read without end, logged, and taken as if it were not there.
#include "common/BuildTree.h"
#include "common/Files.h"
#include "common/PipeWatch.h"
#include "common/TempHome.h"
#include "common/doubles/TestServices.h"
#include "core/AppLog.h"
#include "core/AppState.h"
#include "core/Config.h"
#include "core/SettingsFile.h"
#include "core/Startup.h"
#include "export/MapScript.h"
#include "link/ToolsSession.h"
#include "pdf/PDFPrinter.h"
#include "update/UpdateService.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kx;
using kx::test::ReadAll;
using kx::test::WriteAll;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr rlim_t kGiB = rlim_t(1) << 30;

// Read without a bound, a link to /dev/zero fills memory: while a case runs, the address space is
// limited, so such a read ends in a failed allocation (a failed test) and not in the machine's
// memory. Sanitizer builds reserve vast shadow memory and run without the limit.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(rlim_t extra)
    {
        if (kSanitized || getrlimit(RLIMIT_AS, &saved_) != 0) return;
        rlimit r = saved_;
        r.rlim_cur = std::min<rlim_t>(saved_.rlim_max, VmSize() + extra);
        set_ = setrlimit(RLIMIT_AS, &r) == 0;
    }
    ~AddressSpaceLimit()
    {
        if (set_) setrlimit(RLIMIT_AS, &saved_);
    }

private:
    static rlim_t VmSize()
    {
        for (const QByteArray& line : ReadAll("/proc/self/status").split('\n'))
            if (line.startsWith("VmSize:")) return rlim_t(line.mid(7).trimmed().split(' ').value(0).toULongLong()) * 1024;
        return 0;
    }
    rlimit saved_{};
    bool set_ = false;
};

enum class Shape { Normal, Missing, Pipe, LinkToDevZero, Folder, Oversized };

const char* NameOf(Shape s)
{
    switch (s) {
    case Shape::Normal: return "a normal file";
    case Shape::Missing: return "nothing";
    case Shape::Pipe: return "a named pipe";
    case Shape::LinkToDevZero: return "a link to /dev/zero";
    case Shape::Folder: return "a folder";
    case Shape::Oversized: return "an oversized file";
    }
    return "";
}

// What the log or the program says about the path, per shape it refuses.
QString ReasonFor(Shape s, const QString& path)
{
    switch (s) {
    case Shape::Pipe: return path + " is not a file that can be read: it is a named pipe.";
    case Shape::LinkToDevZero: return path + " is not a file that can be read: it is a device.";
    case Shape::Folder: return path + " is not a file that can be read: it is a folder.";
    case Shape::Oversized: return path + " is not read: it is larger than ";
    default: return {};
    }
}

// Larger than any bound of the reader; sparse, so it takes no disk.
constexpr qint64 kOversize = (qint64(64) << 20) + 1;

// Puts the shape at path; a pipe gets a writer that keeps coming, so a read of it ends at once
// and the test sees whether anything opened it.
std::unique_ptr<test::PipeWatch> Make(Shape s, const QString& path, const QByteArray& normal)
{
    QDir().mkpath(QFileInfo(path).path());
    switch (s) {
    case Shape::Normal: EXPECT_TRUE(WriteAll(path, normal)); break;
    case Shape::Missing: break;
    case Shape::Pipe: {
        auto pipe = std::make_unique<test::PipeWatch>(path);
        EXPECT_TRUE(pipe->Made());
        return pipe;
    }
    case Shape::LinkToDevZero: EXPECT_TRUE(QFile::link("/dev/zero", path)); break;
    case Shape::Folder: EXPECT_TRUE(QDir().mkpath(path)); break;
    case Shape::Oversized:
        // Its first lines are good settings: only the size refuses it.
        EXPECT_TRUE(WriteAll(path, normal));
        EXPECT_TRUE(QFile::resize(path, kOversize));
        break;
    }
    return {};
}

// The shape is still there afterwards: nothing of the user's is replaced.
void ExpectStillThere(Shape s, const QString& path)
{
    const QFileInfo fi(path);
    switch (s) {
    case Shape::Pipe: {
        struct stat st {};
        EXPECT_TRUE(::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
        break;
    }
    case Shape::LinkToDevZero: EXPECT_EQ(fi.symLinkTarget(), "/dev/zero"); break;
    case Shape::Folder: EXPECT_TRUE(fi.isDir()); break;
    case Shape::Oversized: EXPECT_EQ(fi.size(), kOversize); break;
    default: break;
    }
}

struct Observed {
    QString value; // what the program took from the file
    QString said;  // what it logged or answered meanwhile
};

struct Reader {
    QString name;                                    // in the settings folder, or from home (".config/...")
    std::function<QByteArray(const QString& home)> normal;
    std::function<Observed(const test::TempHome& home)> observe;
    QString whenNormal, whenMissing;
    std::optional<QString> whenRefused;              // where a refused file does not count as missing
};

QString LogText() { return QString::fromUtf8(ReadAll(App().LogFilePath)); }

// The home folder as "~" in what is compared.
QString Tilde(QString s, const test::TempHome& home) { return s.replace(home.Path(), QStringLiteral("~")); }

void StartIn(const test::TempHome& home)
{
    ResetAppState();
    App().AppDataFolder = home.AppData();
    App().LogFilePath = home.AppData() + "/KXTLog.log";
    QDir().mkpath(home.AppData());
}

QByteArray AssetBytes(const QString& rel) { return ReadAll(test::BuildTreeFile("share/kestrix/" + rel)); }

const QString kShippedHash = QStringLiteral("2bd83560b65ffec0a44fcff95cb87bd82864c20faf4b867e27062311fca3c1a5");

std::vector<Reader> Readers()
{
    std::vector<Reader> r;
    r.push_back({"config.cfg",
                 [](const QString& home) {
                     return ("basefolder::" + home + "/Elsewhere\r\nparentfolder::/Kestrix Toolkit\r\ndata::/Data\r\n"
                             "certs::/Certs\r\nimages::/Images\r\ncsv::/csv\r\nkml::/kml\r\nShowSplash::False\r\n")
                         .toUtf8();
                 },
                 [](const test::TempHome& home) {
                     ResetAppState();
                     QDir().mkpath(home.Path() + "/Elsewhere");
                     QString error;
                     const bool started = InitProgramValues("", &error);
                     return Observed{started ? Tilde(App().DataPath, home) : "not started: " + error, LogText()};
                 },
                 "~/Elsewhere/Kestrix Toolkit/Data", "~/Documents/Kestrix Toolkit/Data", std::nullopt});
    // Read by Qt for the Documents folder, before the settings folder is known.
    r.push_back({".config/user-dirs.dirs", [](const QString&) { return QByteArray("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n"); },
                 [](const test::TempHome& home) {
                     ResetAppState();
                     QString error;
                     const bool started = InitProgramValues("", &error);
                     return Observed{started ? Tilde(App().DocumentsFolder, home) : "not started: " + error, LogText()};
                 },
                 "~/Papers", "~/Documents", std::nullopt});
    r.push_back({"servicecentre.cfg", [](const QString&) { return QByteArray("North Cables Example Ltd\r\n1 Example Street\r\n"); },
                 [](const test::TempHome& home) {
                     StartIn(home);
                     LoadServiceCentre();
                     return Observed{App().ServiceCentreMode ? "centre " + App().ServiceCentreName : "no centre", LogText()};
                 },
                 "centre North Cables Example Ltd", "no centre", std::nullopt});
    r.push_back({"update.cfg", [](const QString&) { return QByteArray("updateurl::https://updates.example\r\n"); },
                 [](const test::TempHome& home) {
                     StartIn(home);
                     const QString address = ReadUpdateServiceSetting(home.AppData()).address;
                     return Observed{address.isEmpty() ? "no address" : address, LogText()};
                 },
                 "https://updates.example", "no address", std::nullopt});
    // A site that set its own password is never given the shipped one back.
    r.push_back({"tools.cfg",
                 [](const QString&) {
                     return QByteArray("toolspasswordhash::d9298a10d1b0735837dc4bd85dac641b0f3cef27a47e5d53a54f2f3f5b2fcffa\n");
                 },
                 [](const test::TempHome& home) {
                     StartIn(home);
                     CheckToolsPassword("typed", home.AppData()); // logs why no password opens
                     const QString hash = ToolsPasswordHash(home.AppData());
                     return Observed{hash.isEmpty() ? "no password" : hash == kShippedHash ? "shipped password" : "site password",
                                     LogText()};
                 },
                 "site password", "shipped password", QStringLiteral("no password")});
    for (const char* picture : {"logoa.jpg", "s.jpg", "logo.jpg"}) {
        r.push_back({picture, [](const QString&) { return AssetBytes("logoa.jpg"); },
                     [picture](const test::TempHome& home) {
                         TestServices services;
                         StartIn(home);
                         PDFPrinter p;
                         const int width = p.PDFImageWidth(home.AppData() + "/" + picture);
                         return Observed{width > 0 ? QStringLiteral("a picture") : services.prompter.Texts().join('|'),
                                         LogText()};
                     },
                     "a picture", "Fichier image non JPEG.\r\nImpossible d'inclure l'image dans le fichier PDF.",
                     std::nullopt});
    }
    r.push_back({"js/map.js", [](const QString&) { return AssetBytes("js/map.js"); },
                 [](const test::TempHome& home) {
                     StartIn(home);
                     QString error;
                     const bool written =
                         WriteMapScript(home.AppData() + "/js/map.js", home.AppData() + "/js/live.js", {}, &error);
                     // The box goes; the log keeps the reason.
                     return Observed{written ? "written" : "not written", LogText()};
                 },
                 "written", "not written", std::nullopt});
    return r;
}

TEST(SettingsFilesTest, EverySettingsFileIsReadOnlyWhenARegularFileWithinItsBound)
{
    const QByteArray savedUrl = qgetenv(kUpdateUrlVariable);
    qunsetenv(kUpdateUrlVariable); // update.cfg is read only without it
    for (const Reader& reader : Readers()) {
        for (Shape shape : {Shape::Normal, Shape::Missing, Shape::Pipe, Shape::LinkToDevZero, Shape::Folder,
                            Shape::Oversized}) {
            SCOPED_TRACE((reader.name + " as " + NameOf(shape)).toStdString());
            test::TempHome home;
            TestServices services;
            const QString path =
                (reader.name.startsWith(".config/") ? home.Path() : home.AppData()) + "/" + reader.name;
            const auto pipe = Make(shape, path, reader.normal(home.Path()));
            Observed seen;
            {
                const AddressSpaceLimit limit(2 * kGiB);
                try {
                    seen = reader.observe(home);
                } catch (const std::bad_alloc&) {
                    ADD_FAILURE() << "read without a bound until memory ran out";
                    continue;
                }
            }
            switch (shape) {
            case Shape::Normal: EXPECT_EQ(seen.value, reader.whenNormal); break;
            case Shape::Missing: EXPECT_EQ(seen.value, reader.whenMissing); break;
            default:
                EXPECT_EQ(seen.value, reader.whenRefused.value_or(reader.whenMissing));
                EXPECT_TRUE(seen.said.contains(ReasonFor(shape, path))) << seen.said.toStdString();
                ExpectStillThere(shape, path);
            }
            if (pipe) {
                EXPECT_FALSE(pipe->Opened()) << "the pipe was opened to read";
            }
        }
    }
    if (!savedUrl.isEmpty()) qputenv(kUpdateUrlVariable, savedUrl);
}

// The map script's name is the program's own: a link there, to a file elsewhere or to nothing, is
// never written through; the box's reason names it and the log keeps it.
TEST(SettingsFilesTest, TheMapScriptIsNeverWrittenThroughALink)
{
    test::TempHome home;
    TestServices services;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString outside = elsewhere.filePath("survey.js");
    const QString nowhere = elsewhere.filePath("made by nobody.js");
    ASSERT_TRUE(WriteAll(outside, "the user's script"));
    for (const QString& target : {outside, nowhere}) {
        SCOPED_TRACE(target.toStdString());
        StartIn(home);
        ASSERT_TRUE(QDir().mkpath(home.AppData() + "/js"));
        ASSERT_TRUE(WriteAll(home.AppData() + "/js/map.js", AssetBytes("js/map.js")));
        const QString script = home.AppData() + "/js/live.js";
        QFile::remove(script);
        ASSERT_TRUE(QFile::link(target, script));
        QString error;
        EXPECT_FALSE(WriteMapScript(home.AppData() + "/js/map.js", script, {}, &error));
        EXPECT_TRUE(error.startsWith("The map script " + script + " could not be written: " + script +
                                     " is passed over: it is a symbolic link"))
            << error.toStdString();
        EXPECT_TRUE(LogText().contains(error)) << LogText().toStdString();
        EXPECT_EQ(ReadAll(outside), "the user's script");
        EXPECT_FALSE(QFileInfo::exists(nowhere));
        EXPECT_TRUE(QFileInfo(script).isSymLink());
    }
}

// The reading helper itself: a file that grows past its bound between the look and the read, a
// dangling link, an unreadable path, and a file read whole at exactly its bound.
TEST(SettingsFilesTest, ReadingStopsAtTheBound)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.cfg");
    ASSERT_TRUE(WriteAll(path, QByteArray(100, 'a')));
    SettingsFileRead r = ReadFileToBound(path, 100);
    EXPECT_TRUE(r.Read());
    EXPECT_EQ(r.bytes, QByteArray(100, 'a'));
    r = ReadFileToBound(path, 99);
    EXPECT_EQ(r.outcome, SettingsFileRead::Outcome::Refused);
    EXPECT_EQ(r.reason, path + " is not read: it is larger than 99 bytes.");
    EXPECT_TRUE(r.bytes.isEmpty());
    // A file whose size says nothing (as under /proc) is still read, and only to the bound.
    r = ReadFileToBound("/proc/self/status", 1 << 20);
    EXPECT_TRUE(r.Read());
    EXPECT_TRUE(r.bytes.startsWith("Name:"));
    EXPECT_EQ(ReadFileToBound("/proc/self/status", 8).outcome, SettingsFileRead::Outcome::Refused);

    ASSERT_TRUE(QFile::link(dir.filePath("gone"), dir.filePath("dangling.cfg")));
    EXPECT_EQ(ReadFileToBound(dir.filePath("dangling.cfg"), 100).outcome, SettingsFileRead::Outcome::Missing);
    EXPECT_EQ(ReadFileToBound(path + "/below", 100).outcome, SettingsFileRead::Outcome::Missing);
    EXPECT_EQ(ReadFileToBound(QString(), 100).outcome, SettingsFileRead::Outcome::Missing);
}

// A pipe where the log goes: the program never writes into it (nor waits for a reader). A reader
// is kept on the pipe, so a write would arrive there rather than hang the test.
TEST(SettingsFilesTest, TheLogIsWrittenOnlyToARegularFile)
{
    test::TempHome home;
    TestServices services;
    StartIn(home);
    const QString log = App().LogFilePath;
    ASSERT_EQ(::mkfifo(QFile::encodeName(log).constData(), 0600), 0);
    const int reader = ::open(QFile::encodeName(log).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_FALSE(WriteLog("a line"));
    char buffer[64];
    EXPECT_LE(::read(reader, buffer, sizeof buffer), 0) << "a line went into the pipe";
    ::close(reader);
    CloseLog();

    ASSERT_TRUE(QFile::remove(log));
    ASSERT_TRUE(QFile::link("/dev/null", log));
    EXPECT_FALSE(WriteLog("a line"));
    CloseLog();
    ASSERT_TRUE(QFile::remove(log));
    EXPECT_TRUE(WriteLog("a line"));
    EXPECT_TRUE(ReadAll(log).endsWith("a line\r\n"));
    CloseLog();
}

// The folder settings window keeps the lines around the settings: a configuration it cannot read
// is not replaced, and the reason is given.
TEST(SettingsFilesTest, FolderSettingsAreNotSavedOverAPipe)
{
    test::TempHome home;
    TestServices services;
    StartIn(home);
    App().ConfigFilePath = home.AppData() + "/config.cfg";
    test::PipeWatch pipe(App().ConfigFilePath);
    ASSERT_TRUE(pipe.Made());
    QString error;
    EXPECT_FALSE(SaveFolderSettings(FolderSettings{home.Documents(), "/Kestrix Toolkit", "/Data", "/Certs", "/Images",
                                                   "/csv", "/kml", true},
                                   &error));
    EXPECT_EQ(error, App().ConfigFilePath + " is not a file that can be read: it is a named pipe.");
    EXPECT_FALSE(pipe.Opened());
    ExpectStillThere(Shape::Pipe, App().ConfigFilePath);
}

#ifdef KX_TOOLKIT_EXE
// The program started with a named pipe (no writer ever comes) or a link to /dev/zero at every
// settings file it reads, and at the XDG folder list, comes up: it opens the data file named on its command line, and the log
// names each file passed over.
TEST(SettingsFilesTest, ProgramComesUpWithPipesOrDevicesForSettingsFiles)
{
    const QStringList names = {"config.cfg", "servicecentre.cfg", "update.cfg", "tools.cfg",
                               "logoa.jpg",  "s.jpg",             "js/tiles.js"};
    for (Shape shape : {Shape::Pipe, Shape::LinkToDevZero}) {
        SCOPED_TRACE(NameOf(shape));
        const test::TempHome home;
        for (const QString& name : names) {
            const QString path = home.AppData() + "/" + name;
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
            if (shape == Shape::Pipe) ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            else ASSERT_TRUE(QFile::link("/dev/zero", path));
        }
        const QString userDirs = home.Path() + "/.config/user-dirs.dirs";
        ASSERT_TRUE(QDir().mkpath(home.Path() + "/.config"));
        if (shape == Shape::Pipe) ASSERT_EQ(::mkfifo(QFile::encodeName(userDirs).constData(), 0600), 0);
        else ASSERT_TRUE(QFile::link("/dev/zero", userDirs));
        const QString file = home.Path() + "/Field Crew ARQ4 2026.kdf";
        ASSERT_TRUE(WriteAll(file, "Field Crew,ARQ4,00012345\r\n0512261015101115128112300+00+00P\r\nnot a record\r\n\x1A\r\n"));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.Path());
        env.insert("XDG_DATA_HOME", home.Path() + "/.local/share");
        env.insert("XDG_CONFIG_HOME", home.Path() + "/.config");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("KX_SERIAL_PORTS", "");
        env.remove("KX_UPDATE_URL"); // so update.cfg is read
        env.remove("KX_ASSETS_DIR");
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        // A read without end fails the allocation rather than filling the machine's memory.
        p.setChildProcessModifier([] {
            if (kSanitized) return;
            const rlimit limit{4 * kGiB, 4 * kGiB};
            setrlimit(RLIMIT_AS, &limit);
        });
        p.start(test::BuildTreeFile("src/kxtoolkit"), {file});
        ASSERT_TRUE(p.waitForStarted(10000));
        const QString log = home.AppData() + "/KXTLog.log";
        const QByteArray up = "1 lines of Field Crew ARQ4 2026.kdf were detected as invalid and skipped.";
        // Only a guard: a program blocked in open() never gets there.
        QDeadlineTimer deadline(120000);
        while (!ReadAll(log).contains(up) && p.state() == QProcess::Running && !deadline.hasExpired())
            QThread::msleep(50);
        const bool running = p.state() == QProcess::Running;
        p.kill();
        p.waitForFinished(5000);
        const QString text = QString::fromUtf8(ReadAll(log));
        EXPECT_TRUE(running) << "the program ended:\n" << p.readAll().constData();
        EXPECT_TRUE(text.contains(QString::fromUtf8(up))) << text.toStdString() << p.readAll().constData();
        for (const char* name : {"config.cfg", "servicecentre.cfg", "update.cfg"})
            EXPECT_TRUE(text.contains(ReasonFor(shape, home.AppData() + "/" + name) +
                                      " It is passed over as if it were not there."))
                << name << "\n" << text.toStdString();
        EXPECT_TRUE(text.contains(ReasonFor(shape, userDirs))) << text.toStdString();
        for (const QString& name : names) ExpectStillThere(shape, home.AppData() + "/" + name);
        ExpectStillThere(shape, userDirs);
        EXPECT_TRUE(QFileInfo(home.Documents() + "/Kestrix Toolkit/Data").isDir());
    }
}
#endif

} // namespace
