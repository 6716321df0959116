#include "datafile/OpenDataFile.h"

#include "TestEnv.h"
#include "common/AwkwardIdentityLines.h"
#include "common/PipeWatch.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace kx;
using kxtest::DataEnv;
using kxtest::WriteAll;

namespace {
const QByteArray kLocatorFile = "// made by hand\r\nSurvey Team,ARQ4,12345678\r\n0503191200001003011000000000000P\r\n\x1A\r\n";
const QByteArray kTransmitterFile = "T,Bob,EVN,00001234\r\n0503191430071A00\r\n\x1A\r\n";
const QByteArray kEmptyFile = "Survey Team,ARQ4,12345678\r\n\x1A\r\n";
} // namespace

class OpenFile : public DataEnv {
protected:
    void SetUp() override
    {
        DataEnv::SetUp();
        other = dir.path() + "/Elsewhere";
        QDir().mkpath(other);
        previous = kx::App().DataPath + "/previous.kdf";
        kx::SetCurrentDataFile(previous);
    }
    // As the program opens a file: from the command line or the dialog; the file opened becomes
    // the current data file, and the folder of one chosen in the dialog the data folder.
    OpenFileResult Open()
    {
        const OpenFileRequest request{App().CommandLine, App().DataPath};
        App().CommandLine.clear();
        const OpenFileResult r = OpenDataFile(request, [this] { ++disconnects; });
        if (r.outcome == OpenFileResult::Outcome::Opened) {
            SetCurrentDataFile(r.path);
            if (!r.dataPath.isEmpty()) App().DataPath = r.dataPath;
        }
        return r;
    }
    QString other;
    QString previous; // the current data file before each open
    int disconnects = 0;
};

TEST_F(OpenFile, CancelledDialogChangesNothing)
{
    const QString dataPath = App().DataPath;
    services.dialogs.answers.push_back(std::nullopt);
    const OpenFileResult r = Open();
    EXPECT_EQ(r.outcome, OpenFileResult::Outcome::Cancelled);
    EXPECT_EQ(Status().Text(), "");
    EXPECT_EQ(App().DataPath, dataPath);
    EXPECT_EQ(kx::CurrentDataFilePath(), previous);
    EXPECT_EQ(disconnects, 0);
    ASSERT_EQ(services.dialogs.requests.size(), 1u);
    EXPECT_EQ(services.dialogs.requests[0].kind, "open");
    EXPECT_EQ(services.dialogs.requests[0].initDir, dataPath);
    EXPECT_EQ(services.dialogs.requests[0].filter, "Kestrix Data Files (*.kdf)");
}

TEST_F(OpenFile, ChosenFileBecomesCurrentWhereItIs)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool transmitterView;
        DeviceFields fields;
    } cases[] = {
        {"L.kdf", kLocatorFile, false, {"ARQ4", "12345678", "Survey Team"}},
        {"T.kdf", kTransmitterFile, true, {"EVN", "00001234", "Bob"}},
    };
    for (const auto& c : cases) {
        const QString path = other + "/" + c.name;
        ASSERT_TRUE(WriteAll(path, c.bytes));
        services.dialogs.answers.push_back(path);
        disconnects = 0;
        const OpenFileResult r = Open();
        EXPECT_EQ(r.outcome, OpenFileResult::Outcome::Opened) << c.name;
        EXPECT_EQ(App().DataPath, other);
        EXPECT_EQ(r.dataPath, other);
        EXPECT_EQ(kx::CurrentDataFilePath(), path);
        EXPECT_EQ(disconnects, 1);
        EXPECT_EQ(Status().Text(), QString("File '") + c.name + "' successfully opened");
        EXPECT_TRUE(r.resetProgress);
        EXPECT_TRUE(r.hideMainWindow);
        EXPECT_TRUE(r.buttons.viewCurrent);
        EXPECT_TRUE(r.buttons.exportCsv);
        EXPECT_EQ(r.buttons.exportKml, !c.transmitterView) << c.name;
        EXPECT_EQ(r.transmitterView, c.transmitterView);
        EXPECT_EQ(r.fields.model, c.fields.model);
        EXPECT_EQ(r.fields.serialNo, c.fields.serialNo);
        EXPECT_EQ(r.fields.user, c.fields.user);
        EXPECT_EQ(r.header.kind, c.transmitterView ? DeviceKind::Transmitter : DeviceKind::Locator);
        EXPECT_TRUE(services.prompter.shown.empty());
    }
}

TEST_F(OpenFile, FileWithoutRecordsChangesNothing)
{
    const QString dataPath = App().DataPath;
    ASSERT_TRUE(WriteAll(other + "/E.kdf", kEmptyFile));
    services.dialogs.answers.push_back(other + "/E.kdf");
    const OpenFileResult r = Open();
    EXPECT_EQ(r.outcome, OpenFileResult::Outcome::NoData);
    EXPECT_EQ(services.prompter.Texts(), QStringList{"This file contains no data, please choose another"});
    EXPECT_EQ(Status().Text(), "Choose a file...");
    EXPECT_EQ(App().DataPath, dataPath);
    EXPECT_EQ(kx::CurrentDataFilePath(), previous);
    EXPECT_EQ(disconnects, 0);
}

TEST_F(OpenFile, CommandLine)
{
    // A file named there is opened where it is; a relative path, a bare name too, is taken from
    // the working folder, never from the data folder, even when the data folder holds a file of
    // that name. The data folder stays, so later transfers and captures go where they always went.
    struct Case {
        const char* name;
        QString commandLine; // %D = data folder, %O = other folder, %W = working folder
        bool opened;
        QString current; // the current data file after it
    } cases[] = {
        {"quoted full path", "\"%O/L.kdf\"", true, "%O/L.kdf"},
        {"unquoted full path keeps its last character", "%O/L.kdf", true, "%O/L.kdf"},
        {"bare name from the working folder", "D.kdf", true, "%W/D.kdf"},
        {"quoted bare name from the working folder", "\"D.kdf\"", true, "%W/D.kdf"},
        {"dot path", "./D.kdf", true, "%W/D.kdf"},
        {"path into a sub-folder", "sub/S.kdf", true, "%W/sub/S.kdf"},
        {"path up a level", "../L.kdf", true, "%O/L.kdf"},
        {"missing file", "\"%O/none.kdf\"", false, ""},
        {"missing bare name", "\"none.kdf\"", false, ""},
        {"bare name only in the data folder", "DataOnly.kdf", false, ""},
    };
    const QString data = App().DataPath;
    const QString work = other + "/work";
    ASSERT_TRUE(QDir().mkpath(work + "/sub"));
    ASSERT_TRUE(WriteAll(other + "/L.kdf", kLocatorFile));
    ASSERT_TRUE(WriteAll(work + "/D.kdf", kLocatorFile));
    ASSERT_TRUE(WriteAll(work + "/sub/S.kdf", kLocatorFile));
    // Same names in the data folder, which a command line must never open.
    ASSERT_TRUE(WriteAll(data + "/D.kdf", kTransmitterFile));
    ASSERT_TRUE(WriteAll(data + "/DataOnly.kdf", kLocatorFile));
    struct BackWhereStarted {
        QString path = QDir::currentPath();
        ~BackWhereStarted() { QDir::setCurrent(path); }
    } started;
    ASSERT_TRUE(QDir::setCurrent(work));
    const auto expand = [&](QString t) { return t.replace("%O", other).replace("%D", data).replace("%W", work); };
    for (const auto& c : cases) {
        App().DataPath = data;
        kx::SetCurrentDataFile(previous);
        services.prompter.shown.clear();
        App().CommandLine = expand(c.commandLine);
        const OpenFileResult r = Open();
        EXPECT_TRUE(App().CommandLine.isEmpty()) << c.name;
        EXPECT_TRUE(services.dialogs.requests.empty()) << c.name;
        if (c.opened) {
            EXPECT_EQ(r.outcome, OpenFileResult::Outcome::Opened) << c.name;
            EXPECT_EQ(kx::CurrentDataFilePath(), expand(c.current)) << c.name;
            EXPECT_EQ(r.header.model, "ARQ4") << c.name; // not the transmitter file of the data folder
            EXPECT_TRUE(r.dataPath.isEmpty()) << c.name;
        } else {
            // The real cause, not "no data".
            EXPECT_EQ(r.outcome, OpenFileResult::Outcome::Missing) << c.name;
            EXPECT_EQ(services.prompter.Texts().size(), 1) << c.name;
            EXPECT_TRUE(services.prompter.Saw(".kdf' named on the command line does not exist.")) << c.name;
            EXPECT_FALSE(QFile::exists(other + "/none.kdf"));
            EXPECT_FALSE(QFile::exists(work + "/none.kdf"));
            EXPECT_FALSE(QFile::exists(data + "/none.kdf"));
            EXPECT_FALSE(QFile::exists(work + "/DataOnly.kdf"));
            EXPECT_EQ(kx::CurrentDataFilePath(), previous);
        }
        EXPECT_EQ(App().DataPath, data) << c.name;
    }
}

// Files that are no data files are refused before anything changes; so is a file that is gone
// between the dialog and the open.
TEST_F(OpenFile, FilesThatAreNotDataFilesAreRefused)
{
    QByteArray random;
    for (int i = 0; i < 4096; ++i) random += char((i * 7919 + 13) % 256);
    struct Case {
        const char* name;
        QByteArray bytes; // empty: no file at all
        OpenFileResult::Outcome outcome;
        QString says;
    } cases[] = {
        {"random bytes", random, OpenFileResult::Outcome::Unreadable, "is not a Kestrix data file"},
        {"a CSV export", "Date,Time,Mode,Depth,Current,Gain,Latitude,Longitude\r\n05/03/19,12:00:00,P,1,2,3,4,5\r\n",
         OpenFileResult::Outcome::Unreadable, "is not a Kestrix data file"},
        {"a text without commas", "Hello\r\nWorld\r\n", OpenFileResult::Outcome::Unreadable,
         "is not a Kestrix data file"},
        {"a transmitter line without its prefix", "Bob,EVN,00001234\r\n0503191430071A00\r\n\x1A\r\n",
         OpenFileResult::Outcome::Unreadable, "is not a Kestrix data file"},
        {"gone", QByteArray(), OpenFileResult::Outcome::Missing, "does not exist."},
    };
    const QString dataPath = App().DataPath;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        services.prompter.shown.clear();
        const QString path = other + "/" + c.name + ".kdf";
        if (!c.bytes.isEmpty()) {
            ASSERT_TRUE(WriteAll(path, c.bytes));
        }
        services.dialogs.answers.push_back(path);
        const OpenFileResult r = Open();
        EXPECT_EQ(r.outcome, c.outcome);
        ASSERT_EQ(services.prompter.Texts().size(), 1);
        EXPECT_TRUE(services.prompter.Saw(c.says)) << services.prompter.Texts()[0].toStdString();
        EXPECT_EQ(App().DataPath, dataPath);
        EXPECT_EQ(kx::CurrentDataFilePath(), previous);
        EXPECT_EQ(disconnects, 0);
    }
    // View Current refuses the same way.
    App().DataPath = other;
    kx::SetCurrentDataFile(kx::App().DataPath + "/random bytes.kdf");
    services.prompter.shown.clear();
    EXPECT_EQ(ViewCurrentFile(CurrentDataFilePath()).outcome, OpenFileResult::Outcome::Unreadable);
    EXPECT_TRUE(services.prompter.Saw("is not a Kestrix data file"));
}

// A named pipe with no writer would hold the open forever, and one that is fed never ends: Open
// and View Current refuse it without opening it. A helper stands in as the pipe's writer, so that
// an open that does happen returns (and is counted) instead of hanging the test.
TEST_F(OpenFile, NamedPipeIsRefusedUnopened)
{
    const QString pipe = other + "/pipe.kdf";
    kx::test::PipeWatch watch(pipe);
    ASSERT_TRUE(watch.Made());
    services.dialogs.answers.push_back(pipe);
    const OpenFileResult r = Open();
    App().DataPath = other;
    kx::SetCurrentDataFile(pipe);
    const OpenFileResult current = ViewCurrentFile(CurrentDataFilePath());
    EXPECT_EQ(r.outcome, OpenFileResult::Outcome::Unreadable);
    EXPECT_EQ(current.outcome, OpenFileResult::Outcome::Unreadable);
    EXPECT_FALSE(watch.Opened());
    ASSERT_EQ(services.prompter.Texts().size(), 2);
    EXPECT_TRUE(services.prompter.Saw("'" + pipe + "' is a pipe or a device, not a data file."));
    EXPECT_EQ(disconnects, 0);
}

// Open and View Current take a file only when a device could have written its identity line; a
// first line of any length is refused with the same message.
TEST_F(OpenFile, AwkwardIdentityLines)
{
    const QString dataPath = App().DataPath;
    for (const auto& c : kx::test::AwkwardIdentityLines()) {
        SCOPED_TRACE(c.name);
        const QString path = other + "/awkward.kdf";
        ASSERT_TRUE(WriteAll(path, kx::test::FileWithIdentityLine(c.line)));
        App().DataPath = dataPath;
        kx::SetCurrentDataFile(previous);
        services.prompter.shown.clear();
        services.dialogs.answers.push_back(path);
        const OpenFileResult r = Open();
        if (c.readable) {
            EXPECT_EQ(r.outcome, OpenFileResult::Outcome::Opened);
            EXPECT_EQ(r.fields.user, QString::fromLatin1(c.user));
            EXPECT_EQ(r.fields.serialNo, QString::fromLatin1(c.serial));
            EXPECT_TRUE(services.prompter.Texts().isEmpty());
        } else {
            EXPECT_EQ(r.outcome, OpenFileResult::Outcome::Unreadable);
            ASSERT_EQ(services.prompter.Texts().size(), 1);
            EXPECT_TRUE(services.prompter.Saw(
                "The file 'awkward.kdf' is not a Kestrix data file: its first line is not the identity line of a device."));
            EXPECT_EQ(kx::CurrentDataFilePath(), previous);
        }
        // View Current answers the same.
        App().DataPath = other;
        kx::SetCurrentDataFile(kx::App().DataPath + "/awkward.kdf");
        services.prompter.shown.clear();
        EXPECT_EQ(ViewCurrentFile(CurrentDataFilePath()).outcome,
                  c.readable ? OpenFileResult::Outcome::Opened : OpenFileResult::Outcome::Unreadable);
    }
}

TEST_F(OpenFile, ViewCurrent)
{
    kx::SetCurrentDataFile(kx::App().DataPath + "/T.kdf");
    ASSERT_TRUE(WriteAll(DataFile("T.kdf"), kTransmitterFile));
    OpenFileResult r = ViewCurrentFile(CurrentDataFilePath());
    EXPECT_EQ(r.outcome, OpenFileResult::Outcome::Opened);
    EXPECT_FALSE(r.hideMainWindow);
    EXPECT_TRUE(r.transmitterView);
    EXPECT_FALSE(r.buttons.exportKml);
    EXPECT_TRUE(r.buttons.viewCurrent && r.buttons.exportCsv);
    EXPECT_EQ(r.fields.user, "Bob");
    EXPECT_EQ(Status().Text(), "File 'T.kdf' successfully opened");
    EXPECT_TRUE(services.dialogs.requests.empty());

    // A transfer that found nothing leaves a name without a file behind.
    kx::SetCurrentDataFile(kx::App().DataPath + "/never written.kdf");
    r = ViewCurrentFile(CurrentDataFilePath());
    EXPECT_EQ(r.outcome, OpenFileResult::Outcome::NoData);
    EXPECT_EQ(services.prompter.Texts(), QStringList{"This file contains no data, please choose another"});
    EXPECT_FALSE(QFile::exists(DataFile("never written.kdf")));
}
