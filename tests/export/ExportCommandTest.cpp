// The "Export current as CSV" and "Export current as KML" commands with scripted dialogs: the
// folder taken from the dialog, the file named after the data file, the kind from the file's own
// identity line, and what the user is told.
#include "ExportTestSupport.h"

#include "core/AppState.h"
#include "export/CsvExport.h"
#include "export/KmlExport.h"
#include "common/FullDisk.h"
#include "common/doubles/TestServices.h"

#include <QDir>
#include <QTemporaryDir>

#include <unistd.h>

#include <functional>
#include <optional>

using kx::App;
using kxtest::DataFile;
using kxtest::Rec;

namespace {

class ExportCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        kx::ResetAppState();
        App().DataPath = dir.filePath("data");
        App().CSVPath = dir.filePath("csv") + "/";
        App().KMLPath = dir.filePath("kmlexports") + "/";
        for (const QString& p : {App().DataPath, App().CSVPath, App().KMLPath, out()}) QDir().mkpath(p);
    }
    void TearDown() override { kx::ResetAppState(); }

    QString out() const { return dir.filePath("out"); }
    void Current(const QString& name, const QByteArray& bytes) { Open(kx::App().DataPath + "/" + name, bytes); }
    // A data file anywhere, opened.
    void Open(const QString& path, const QByteArray& bytes)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        ASSERT_TRUE(kxtest::WriteAll(path, bytes));
        kx::SetCurrentDataFile(path);
    }
    // The current data file and the export folder as the main window hands them to a command.
    static kx::ExportRequest Request(const QString& folder)
    {
        return {kx::CurrentDataFilePath(), kx::CurrentDataFileName(), folder, {}};
    }
    static kx::ExportRequest CsvRequest() { return Request(App().CSVPath); }
    static kx::ExportRequest KmlRequest() { return Request(App().KMLPath); }
    // Both exports of the current data file "x.kdf", each with the file it writes for a choice in
    // out().
    struct Export {
        const char* kind;
        std::function<std::optional<kx::ExportTask>()> run;
        QString written;
    };
    std::vector<Export> BothExports() const
    {
        return {
            {"CSV", [] { return kx::ExportCurrentFileAsCsv(CsvRequest()); }, out() + "/x.kdf.csv"},
            {"KML", [] { return kx::ExportCurrentFileAsKml(KmlRequest()); }, out() + "/kml/x.kml"},
        };
    }
    // Runs a prepared task to its end, as the window does, and tells the outcome.
    kx::ExportOutcome Run(const kx::ExportTask& task)
    {
        const kx::ExportOutcome o = task.work([](int) { return true; });
        task.report(o);
        return o;
    }

    QTemporaryDir dir;
    kx::TestServices services;
};

const QString kName = "S123 ARQ2 Crew1 [From 01-02-19 to 03-02-19] [03022019101500].kdf";

TEST_F(ExportCommand, CsvIsNamedAfterTheDataFileInTheChosenFolder)
{
    Current(kName, DataFile("Crew1,ARQ2,SN000042", {Rec{.mode = '2'}.Line(), Rec{}.Line().left(31)}));
    services.dialogs.answers.push_back(out() + "/mine.csv");
    const auto task = kx::ExportCurrentFileAsCsv(CsvRequest());
    ASSERT_TRUE(task.has_value());
    ASSERT_EQ(services.dialogs.requests.size(), 1u);
    const auto& req = services.dialogs.requests[0];
    EXPECT_EQ(req.kind, "save");
    EXPECT_EQ(req.initDir, App().CSVPath);
    EXPECT_EQ(req.fileName, kName + ".csv");
    EXPECT_EQ(req.filter, "csv (*.csv)");
    EXPECT_EQ(task->target, out() + "/" + kName + ".csv");

    const kx::ExportOutcome o = Run(*task);
    ASSERT_TRUE(o.ok);
    EXPECT_FALSE(QFile::exists(out() + "/mine.csv"));
    EXPECT_TRUE(kxtest::ReadAll(task->target).contains(",G,8kHz,"));
    if (kxtest::HaveTool("python3")) {
        EXPECT_EQ(kxtest::PythonCsvRows(task->target).size(), 4); // identity, header, row, end
    }
    ASSERT_EQ(services.prompter.shown.size(), 1u);
    EXPECT_EQ(services.prompter.shown[0].text,
              "CSV file succesfully saved to:\r\n" + out() + "/\r\n\r\n"
              "1 record line could not be read and was left out.");
}

TEST_F(ExportCommand, CsvCancelledDoesNothing)
{
    Current("x.kdf", DataFile("Crew1,ARQ4,SN1", {Rec{}.Line()}));
    services.dialogs.answers.push_back(std::nullopt);
    EXPECT_FALSE(kx::ExportCurrentFileAsCsv(CsvRequest()).has_value());
    EXPECT_TRUE(services.prompter.shown.empty());
    EXPECT_TRUE(QDir(out()).isEmpty());
}

TEST_F(ExportCommand, CsvOfTransmitterAndGeneratorFilesIsNotAvailable)
{
    for (const QByteArray& identity : {QByteArray("T,Crew1,EVN,SN1"), QByteArray("G,Crew1,TKW,SN1")}) {
        services.dialogs.requests.clear();
        services.prompter.shown.clear();
        // Whatever device is connected, the file's own line counts.
        Current("t.kdf", DataFile(identity, {"010219100000" "1000"}));
        services.dialogs.answers = {out() + "/t.csv", out() + "/t.csv"};
        EXPECT_FALSE(kx::ExportCurrentFileAsCsv(CsvRequest()).has_value());
        // Said at once: no name is asked for an export that cannot be made.
        EXPECT_TRUE(services.dialogs.requests.empty());
        ASSERT_EQ(services.prompter.shown.size(), 1u);
        EXPECT_EQ(services.prompter.shown[0].text,
                  "Not currently available for the Transmitter/TKW in this version. Available soon.");
        EXPECT_TRUE(QDir(out()).isEmpty());
    }
}

TEST_F(ExportCommand, CsvFailureIsToldAndWritesNothing)
{
    Current("x.kdf", "//only a comment\r\n\x1A\r\n");
    services.dialogs.answers.push_back(out() + "/x.csv");
    const auto task = kx::ExportCurrentFileAsCsv(CsvRequest());
    ASSERT_TRUE(task.has_value());
    EXPECT_FALSE(Run(*task).ok);
    ASSERT_EQ(services.prompter.shown.size(), 1u);
    EXPECT_TRUE(services.prompter.shown[0].text.startsWith("The CSV file was not saved.\r\n"));
    EXPECT_FALSE(services.prompter.Saw("succesfully"));
    EXPECT_TRUE(QDir(out()).isEmpty());
}

TEST_F(ExportCommand, KmlGoesIntoTheKmlSubfolderNamedAfterTheDataFile)
{
    Current(kName, DataFile("Crew1,ARQ4,SN000042", {Rec{}.Line(), Rec{}.At("100001").Line()}));
    services.dialogs.answers.push_back(out() + "/anything.kml");
    const auto task = kx::ExportCurrentFileAsKml(KmlRequest());
    ASSERT_TRUE(task.has_value());
    const auto& req = services.dialogs.requests.at(0);
    EXPECT_EQ(req.initDir, App().KMLPath);
    EXPECT_EQ(req.fileName, "." + kName + ".kml");
    EXPECT_EQ(req.filter, "kml (*.kml)");
    const QString target = out() + "/kml/S123 ARQ2 Crew1 [From 01-02-19 to 03-02-19] [03022019101500].kml";
    EXPECT_EQ(task->target, target);
    ASSERT_TRUE(Run(*task).ok);
    EXPECT_TRUE(kxtest::ReadAll(target).contains("<name>S123 ARQ2 Crew1 [From 01-02-19 to 03-02-19] [03022019101500]</name>"));
    ASSERT_EQ(services.prompter.shown.size(), 1u);
    EXPECT_EQ(services.prompter.shown[0].text, "KML file succesfully saved to:\r\n" + target);
    kxtest::CheckKmlWithTools(target, 2);

    // Cancelled: nothing.
    services.prompter.shown.clear();
    services.dialogs.answers.push_back(std::nullopt);
    EXPECT_FALSE(kx::ExportCurrentFileAsKml(KmlRequest()).has_value());
    EXPECT_TRUE(services.prompter.shown.empty());
}

TEST_F(ExportCommand, KmlFailureIsToldAndKeepsTheEarlierFile)
{
    Current("x.kdf", DataFile("Crew1,ARQ4,SN1", {Rec{}.Line()}));
    QDir().mkpath(out() + "/kml");
    ASSERT_TRUE(kxtest::WriteAll(out() + "/kml/x.kml", "earlier"));
    ASSERT_TRUE(QFile::remove(App().DataPath + "/x.kdf")); // gone since it was opened
    services.dialogs.answers.push_back(out() + "/x.kml");
    services.prompter.answers.push_back(kx::Answer::Yes); // to replacing the earlier file
    const auto task = kx::ExportCurrentFileAsKml(KmlRequest());
    ASSERT_TRUE(task.has_value());
    EXPECT_FALSE(Run(*task).ok);
    ASSERT_EQ(services.prompter.shown.size(), 2u);
    EXPECT_EQ(services.prompter.shown[0].text, out() + "/kml/x.kml already exists.\nDo you want to replace it?");
    EXPECT_TRUE(services.prompter.shown[1].text.startsWith("The KML file was not saved.\r\n"));
    EXPECT_EQ(kxtest::ReadAll(out() + "/kml/x.kml"), "earlier");
}

// Each export asks before it replaces a file, about the file it writes (named after the data file,
// whatever name was typed); No shows the dialog again at the typed name, a cancel there writes nothing.
TEST_F(ExportCommand, ReplacingTheExportedFileIsAskedFirst)
{
    Current("x.kdf", DataFile("Crew1,ARQ4,SN1", {Rec{}.Line()}));
    for (const Export& c : BothExports()) {
        SCOPED_TRACE(c.kind);
        QDir().mkpath(QFileInfo(c.written).absolutePath());
        ASSERT_TRUE(kxtest::WriteAll(c.written, "earlier"));
        services.dialogs.requests.clear();
        services.prompter.shown.clear();
        const QString question = c.written + " already exists.\nDo you want to replace it?";

        // No, then cancelled: the dialog came back at the typed name, and the file is kept.
        services.dialogs.answers = {out() + "/typed.any"};
        services.prompter.answers = {kx::Answer::No};
        EXPECT_FALSE(c.run().has_value());
        ASSERT_EQ(services.dialogs.requests.size(), 2u);
        EXPECT_EQ(services.dialogs.requests[1].initDir, out());
        EXPECT_EQ(services.dialogs.requests[1].fileName, "typed.any");
        for (const auto& r : services.dialogs.requests) EXPECT_EQ(r.overwrite, kx::Overwrite::CallerAsks);
        EXPECT_EQ(services.prompter.Texts(), QStringList{question});
        EXPECT_EQ(kxtest::ReadAll(c.written), "earlier");

        // Yes: replaced.
        services.prompter.shown.clear();
        services.dialogs.answers = {out() + "/typed.any"};
        services.prompter.answers = {kx::Answer::Yes};
        const auto task = c.run();
        ASSERT_TRUE(task.has_value());
        EXPECT_EQ(task->target, c.written);
        ASSERT_TRUE(Run(*task).ok);
        EXPECT_NE(kxtest::ReadAll(c.written), "earlier");
        EXPECT_EQ(services.prompter.shown.at(0).text, question);
    }
}

// No export writes over the data file it is made from, however the file it would write is named
// (a data file may have any name, even the export's). The user is told so before any question
// about replacing, the dialog comes back at the chosen name, and nothing is written; another
// choice then exports as usual.
TEST_F(ExportCommand, NoExportWritesOverTheOpenDataFile)
{
    const QByteArray bytes = DataFile("Crew1,ARQ4,SN1", {Rec{}.Line(), Rec{}.At("100001").Line()});
    enum class Link { None, Symbolic, Hard };
    struct Case {
        const char* what;
        bool kml;
        QString data;   // where the open data file lies
        QString chosen; // the name taken in the dialog
        Link link;      // what is made at `at` for the data file
        QString at;
        QString written; // the file the export would write
    };
    const QString o = out();
    const std::vector<Case> cases = {
        {"KML named as the data file", true, o + "/kml/S.kml", o + "/any.kml", Link::None, {}, o + "/kml/S.kml"},
        {"KML by another spelling", true, o + "/kml/S.kml", o + "/kml/../x.kml", Link::None, {}, o + "/kml/S.kml"},
        {"KML through a linked folder", true, o + "/kml/S.kml", o + "/alias/x.kml", Link::Symbolic, o + "/alias/kml",
         o + "/alias/kml/S.kml"},
        {"KML over a link to the data file", true, o + "/data/S.kdf", o + "/x.kml", Link::Symbolic, o + "/kml/S.kml",
         o + "/kml/S.kml"},
        {"KML over a hard link", true, o + "/data/S.kdf", o + "/x.kml", Link::Hard, o + "/kml/S.kml", o + "/kml/S.kml"},
        {"CSV over a link to the data file", false, o + "/data/S.kdf", o + "/./x.csv", Link::Symbolic,
         o + "/S.kdf.csv", o + "/S.kdf.csv"},
        {"CSV over a hard link", false, o + "/data/S.kdf", o + "/x.csv", Link::Hard, o + "/S.kdf.csv",
         o + "/S.kdf.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(o).removeRecursively();
        Open(c.data, bytes);
        if (c.link != Link::None) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(c.at).absolutePath()));
            const QString from = c.at.endsWith("/alias/kml") ? QFileInfo(c.data).absolutePath() : c.data;
            const bool made = c.link == Link::Symbolic
                                  ? QFile::link(from, c.at)
                                  : ::link(QFile::encodeName(from).constData(), QFile::encodeName(c.at).constData()) == 0;
            ASSERT_TRUE(made);
        }
        services.dialogs.requests.clear();
        services.prompter.shown.clear();
        services.prompter.answers = {kx::Answer::Yes, kx::Answer::Yes}; // whatever were asked
        const QString elsewhere = dir.filePath("elsewhere");
        QDir(elsewhere).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        services.dialogs.answers = {c.chosen, elsewhere + "/y.any"};

        const auto task = c.kml ? kx::ExportCurrentFileAsKml(KmlRequest()) : kx::ExportCurrentFileAsCsv(CsvRequest());
        ASSERT_TRUE(task.has_value());
        ASSERT_EQ(services.dialogs.requests.size(), 2u);
        EXPECT_EQ(services.dialogs.requests[1].initDir, QFileInfo(c.chosen).absolutePath());
        EXPECT_EQ(services.dialogs.requests[1].fileName, QFileInfo(c.chosen).fileName());
        ASSERT_EQ(services.prompter.shown.size(), 1u);
        const QString text = services.prompter.shown[0].text;
        const QString sentence = " is the data file that is open. Choose another name for the export.";
        ASSERT_TRUE(text.endsWith(sentence)) << text.toStdString();
        const QString named = text.chopped(sentence.size());
        EXPECT_EQ(QDir::cleanPath(named), QDir::cleanPath(c.written));
        EXPECT_EQ(services.prompter.shown[0].buttons, kx::Buttons::Ok);

        EXPECT_EQ(QFileInfo(task->target).absolutePath(), c.kml ? elsewhere + "/kml" : elsewhere);
        ASSERT_TRUE(Run(*task).ok);
        EXPECT_EQ(kxtest::ReadAll(c.data), bytes);
        EXPECT_EQ(kxtest::ReadAll(c.written), bytes);
        if (c.link == Link::Symbolic) {
            EXPECT_TRUE(QFileInfo(c.at).isSymLink());
        }
    }
}

// A disk that fills during an export: the message says the disk is full, and the earlier export
// stays as it was.
TEST_F(ExportCommand, AFullDiskIsNamedAndTheEarlierFileKept)
{
    Current("x.kdf", DataFile("Crew1,ARQ4,SN1", {Rec{}.Line(), Rec{}.At("100001").Line()}));
    for (const Export& c : BothExports()) {
        SCOPED_TRACE(c.kind);
        const QString folder = QFileInfo(c.written).absolutePath();
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(kxtest::WriteAll(c.written, "earlier"));
        services.prompter.shown.clear();
        services.dialogs.answers = {out() + "/x.any"};
        services.prompter.answers = {kx::Answer::Yes}; // to replacing the earlier file
        const auto task = c.run();
        ASSERT_TRUE(task.has_value());
        // The disk fills once the export has its file open.
        bool filled = false;
        const kx::ExportOutcome o = task->work([&](int) {
            if (!filled) filled = kx::test::FillDiskUnder(folder);
            return true;
        });
        ASSERT_TRUE(filled);
        task->report(o);
        EXPECT_FALSE(o.ok);
        ASSERT_EQ(services.prompter.shown.size(), 2u);
        EXPECT_EQ(services.prompter.shown[1].text, "The " + QString(c.kind) + " file was not saved.\r\nThe " + c.kind +
                                                       " file " + c.written +
                                                       " could not be written: the disk is full. Free some space "
                                                       "and try again.");
        EXPECT_EQ(kxtest::ReadAll(c.written), "earlier");
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QFileInfo(c.written).fileName()});
    }
}

} // namespace
