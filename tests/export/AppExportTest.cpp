// The main window's export buttons, end to end: the click, the save dialog, the export on its
// worker thread with the window's event loop running meanwhile, the file and the message.
#include "ExportTestSupport.h"

#include "DataGen.h"
#include "app/AppAssembly.h"
#include "app/MainExport.h"
#include "app/MainTransfer.h"
#include "app/frmMain.h"
#include "export/frmMap.h"
#include "views/frmViewData.h"
#include "platform/LabelButton.h"
#include "common/RealDialogs.h"
#include "common/TempHome.h"
#include "core/AppState.h"
#include "core/Startup.h"
#include "common/doubles/TestServices.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QProgressDialog>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

using kx::App;

namespace {

class AppExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        kx::ResetAppState();
        QString error;
        ASSERT_TRUE(kx::InitProgramValues({}, &error)) << error.toStdString();
        App().ShowSplash = false;
        program = std::make_unique<kx::AppAssembly>();
        program->Start();
        connect();
    }
    void TearDown() override { program.reset(); }

    void connect()
    {
        QObject::connect(&program->Export(), &kx::MainExport::exportEnded, &program->Export(),
                         [this](const kx::ExportOutcome& o) {
                             ++ended;
                             last = o;
                         });
    }
    // A generated locator file as the current data file; its export buttons enabled as after Open.
    void CurrentFile(int records, bool generated = false, const QString& at = {})
    {
        kx::SetCurrentDataFile(at.isEmpty() ? kx::App().DataPath + "/gen [01032023080000].kdf" : at);
        const QString path = kx::CurrentDataFilePath();
        if (generated) {
            kx::gen::GenOptions o;
            o.records = records;
            o.user = "Crew, \"One\"";
            QString error;
            ASSERT_TRUE(kx::gen::WriteDataFile(path, o, &error)) << error.toStdString();
        } else {
            QByteArray bytes = "Crew, \"One\",ARQ4,10012345\r\n";
            const QByteArray line = kxtest::Rec{}.Line() + "\r\n";
            bytes.reserve(line.size() * records + 64);
            for (int i = 0; i < records; ++i) bytes += line;
            ASSERT_TRUE(kxtest::WriteAll(path, bytes + "\x1A\r\n"));
        }
        kx::frmMain& w = program->Window();
        w.tabstrip->setTabEnabled(kx::frmMain::TabAnalyse, true);
        w.tabstrip->setCurrentIndex(kx::frmMain::TabAnalyse);
        w.lblExportCSV->setEnabled(true);
        w.lblExportKML->setEnabled(true);
    }
    bool WaitEnded(int n) { return QTest::qWaitFor([&] { return ended >= n; }, 60000); }
    // The map window View Map opened, if any.
    static kx::frmMap* ShownMap()
    {
        kx::frmMap* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<kx::frmMap*>(w)) found = m;
        return found;
    }

    kx::test::TempHome home;
    kx::TestServices services;
    std::unique_ptr<kx::AppAssembly> program;
    int ended = 0;
    kx::ExportOutcome last;
};

TEST_F(AppExport, CsvButtonExportsOnAWorkerThreadAndTells)
{
    CurrentFile(300000);
    const QString out = home.Path() + "/out";
    QDir().mkpath(out);
    services.dialogs.answers.push_back(out + "/whatever.csv");

    // The window's own timers keep running while the export does.
    int ticks = 0, ticksWhileRunning = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++ticks;
        if (program->Export().Running()) ++ticksWhileRunning;
    });
    tick.start(5);
    QTest::mouseClick(program->Window().lblExportCSV, Qt::LeftButton);
    EXPECT_TRUE(program->Export().Running());
    EXPECT_NE(program->Export().Progress(), nullptr);
    // A second click while it runs starts nothing more.
    QTest::mouseClick(program->Window().lblExportCSV, Qt::LeftButton);
    ASSERT_TRUE(WaitEnded(1));
    EXPECT_GT(ticksWhileRunning, 0);
    EXPECT_EQ(services.dialogs.requests.size(), 1u);

    EXPECT_TRUE(last.ok) << last.error.toStdString();
    EXPECT_EQ(last.written, 300000);
    const QString csv = out + "/" + kx::CurrentDataFileName() + ".csv";
    const QByteArray bytes = kxtest::ReadAll(csv);
    EXPECT_TRUE(bytes.startsWith("\"Crew, \"\"One\"\"\",ARQ4,10012345\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\n\x1A\r\n"));
    ASSERT_EQ(services.prompter.shown.size(), 1u);
    EXPECT_EQ(services.prompter.shown[0].text, "CSV file succesfully saved to:\r\n" + out + "/");
    EXPECT_FALSE(program->Export().Running());
    EXPECT_EQ(program->Export().Progress(), nullptr);
}

TEST_F(AppExport, KmlButtonExportsIntoTheKmlFolder)
{
    CurrentFile(5000, true);
    services.dialogs.answers.push_back(App().KMLPath + ".gen.kdf.kml"); // accepted as offered
    QTest::mouseClick(program->Window().lblExportKML, Qt::LeftButton);
    ASSERT_TRUE(WaitEnded(1));
    ASSERT_TRUE(last.ok) << last.error.toStdString();
    const QString kml = QDir::cleanPath(App().KMLPath) + "/kml/gen [01032023080000].kml";
    EXPECT_TRUE(QFile::exists(kml)) << kml.toStdString();
    EXPECT_TRUE(services.prompter.Saw("KML file succesfully saved to:\r\n" + kml));
    EXPECT_GT(last.written, 0);
    kxtest::CheckKmlWithTools(kml, int(kxtest::ReadAll(kml).count("<Point>")));
}

// A data file named S.kml in a folder named kml, exported as KML into that folder's parent, with
// the real dialogs: the export would write the data file itself. The program says so in its plain
// box, before any question about replacing, and writes nothing; the dialog comes back.
TEST_F(AppExport, KmlOverTheOpenDataFileIsRefused)
{
    const QString parent = home.Path() + "/surveys";
    const QString data = parent + "/kml/S.kml";
    ASSERT_TRUE(QDir().mkpath(parent + "/kml"));
    CurrentFile(20, false, data);
    const QByteArray bytes = kxtest::ReadAll(data);
    ASSERT_FALSE(bytes.isEmpty());

    kx::test::RealDialogServices real;
    kx::test::DialogAnswerer user;
    kx::test::BoxesSeen boxes;
    user.steps = {kx::test::DialogAnswerer::Choose(parent + "/S.kml"), boxes.Look(QMessageBox::Ok)};
    QTest::mouseClick(program->Window().lblExportKML, Qt::LeftButton); // the dialog again: cancelled
    ASSERT_TRUE(QTest::qWaitFor([&] { return user.seen.size() == 3u; }, 30000));
    boxes.ExpectShownAsWritten({data + " is the data file that is open. Choose another name for the export."});
    EXPECT_TRUE(user.seen[2].fileDialog);
    EXPECT_EQ(QFileInfo(user.seen[2].directory).canonicalFilePath(), QFileInfo(parent).canonicalFilePath());
    QTest::qWait(50);
    EXPECT_FALSE(program->Export().Running());
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(kxtest::ReadAll(data), bytes);
    EXPECT_EQ(QDir(parent + "/kml").entryList(QDir::Files), QStringList{"S.kml"});
    EXPECT_EQ(kx::CurrentDataFilePath(), data);
}

// A window still shows an earlier file after a capture in the engineering tools window made a new
// current data file: the data view, or the survey map. A link named as the CSV or KML export and
// pointing at that file is refused as the current file is, before any question about replacing
// (Yes stands ready for it); the file is untouched and the dialog comes back.
TEST_F(AppExport, NoExportWritesOverAFileAnOpenWindowShows)
{
    const QString out = home.Path() + "/out";
    ASSERT_TRUE(QDir().mkpath(out + "/kml"));
    ASSERT_TRUE(QDir().mkpath(home.Path() + "/earlier"));
    for (const bool map : {false, true}) {
        for (const bool kml : {false, true}) {
            SCOPED_TRACE(std::string(map ? "survey map" : "data view") + (kml ? ", KML" : ", CSV"));
            CurrentFile(20, false, home.Path() + "/earlier/A [01032023080000].kdf");
            const QString shown = kx::CurrentDataFilePath();
            const QByteArray bytes = kxtest::ReadAll(shown);
            QPointer<QWidget> window;
            if (map) {
                emit program->Window().lblGPSPlotter->clicked();
                kx::frmMap* m = ShownMap();
                ASSERT_TRUE(m);
                ASSERT_TRUE(QTest::qWaitFor([m] { return !m->Loading(); }, 30000));
                window = m;
            } else {
                program->Window().lblAnalyse->setEnabled(true);
                emit program->Window().lblAnalyse->clicked(); // View Current
                const auto view = [this] { return program->Transfer().DataView(); };
                ASSERT_TRUE(QTest::qWaitFor([&] { return view() && view()->Ready(); }, 30000));
                window = view();
            }

            // The capture becomes the current data file; the window stays on the earlier one.
            const QString capture = App().DataPath + "/capture.kdf";
            ASSERT_TRUE(kxtest::WriteAll(capture, "Field Crew,ARQ4,00012345\r\n"));
            kx::SetCurrentDataFile(capture);
            const QString link = kml ? out + "/kml/capture.kml" : out + "/capture.kdf.csv";
            ASSERT_TRUE(QFile::link(shown, link));

            services.dialogs.requests.clear();
            services.prompter.shown.clear();
            services.dialogs.answers = {out + (kml ? "/.capture.kdf.kml" : "/whatever.csv")}; // then cancelled
            services.prompter.answers = {kx::Answer::Yes};
            emit (kml ? program->Window().lblExportKML : program->Window().lblExportCSV)->clicked();
            QTest::qWait(50);
            ASSERT_EQ(services.prompter.shown.size(), 1u);
            EXPECT_EQ(services.prompter.shown[0].text,
                      link + " is the data file that is open. Choose another name for the export.");
            EXPECT_EQ(services.dialogs.requests.size(), 2u);
            EXPECT_FALSE(program->Export().Running());
            EXPECT_EQ(ended, 0);
            EXPECT_EQ(kxtest::ReadAll(shown), bytes);
            EXPECT_TRUE(QFileInfo(link).isSymLink());

            ASSERT_TRUE(QFile::remove(link));
            if (window) window->close();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !window || !window->isVisible(); }, 5000));
        }
    }
}

TEST_F(AppExport, ClosingDuringAnExportCancelsIt)
{
    CurrentFile(300000);
    const QString out = home.Path() + "/out";
    QDir().mkpath(out);
    ASSERT_TRUE(kxtest::WriteAll(out + "/" + kx::CurrentDataFileName() + ".csv", "earlier"));
    services.dialogs.answers.push_back(out + "/x.csv");
    services.prompter.answers.push_back(kx::Answer::Yes); // to replacing the earlier file
    QTest::mouseClick(program->Window().lblExportCSV, Qt::LeftButton);
    ASSERT_TRUE(program->Export().Running());
    program.reset(); // the program ends while the export runs
    const QByteArray kept = kxtest::ReadAll(out + "/" + kx::CurrentDataFileName() + ".csv");
    // Either it finished just before, or the earlier file is untouched; never half a file.
    EXPECT_TRUE(kept == "earlier" || kept.endsWith("\x1A\r\n"));
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 1);
}

// View Map while the data view of the current file is open: the map takes the view's snapshot
// rather than reading the file again (the file changed on disk since, keeping its size, and the
// map still shows what the view read).
TEST_F(AppExport, ViewMapTakesTheOpenDataViewsSnapshot)
{
    CurrentFile(20);
    program->Window().lblAnalyse->setEnabled(true);
    QTest::mouseClick(program->Window().lblAnalyse, Qt::LeftButton); // View Current
    const auto view = [this] { return qobject_cast<kx::frmViewData*>(program->Transfer().DataView()); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return view() && view()->Ready(); }, 30000));
    const QString path = kx::CurrentDataFilePath();
    QByteArray bytes = kxtest::ReadAll(path);
    bytes.replace("030219", "030319"); // every record a month later, the size unchanged
    ASSERT_TRUE(kxtest::WriteAll(path, bytes));

    ASSERT_TRUE(program->Window().lblGPSPlotter->isEnabled());
    emit program->Window().lblGPSPlotter->clicked();
    kx::frmMap* map = ShownMap();
    ASSERT_TRUE(map);
    ASSERT_TRUE(QTest::qWaitFor([map] { return !map->Loading(); }, 30000));
    EXPECT_EQ(map->lblSurveydate->text(), "03/02/19");
    map->close();
}

// The map keeps the records the data view read, as the view does: after the open file is copied
// over, truncated, deleted or replaced by a folder, View Map and a day clicked show what was read,
// and the map script keeps its survey.
TEST_F(AppExport, TheMapKeepsWhatWasReadWhenTheFileChanges)
{
    CurrentFile(20); // surveys of 03/02/19
    program->Window().lblAnalyse->setEnabled(true);
    QTest::mouseClick(program->Window().lblAnalyse, Qt::LeftButton); // View Current
    const auto view = [this] { return qobject_cast<kx::frmViewData*>(program->Transfer().DataView()); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return view() && view()->Ready(); }, 30000));
    emit program->Window().lblGPSPlotter->clicked();
    kx::frmMap* map = ShownMap();
    ASSERT_TRUE(map);
    ASSERT_TRUE(QTest::qWaitFor([map] { return !map->Loading(); }, 30000));
    ASSERT_EQ(map->lblSurveydate->text(), "03/02/19");
    const QString shown = map->lblShowingFor->text();
    const QByteArray drawn = kxtest::ReadAll(kx::frmMap::MapScriptPath());
    ASSERT_TRUE(drawn.contains("{lat: "));

    const QString path = kx::CurrentDataFilePath();
    kxtest::Rec other;
    other.date = "170419";
    const struct {
        const char* name;
        std::function<bool()> change;
    } changes[] = {
        {"copied over", [&] { return kxtest::WriteAll(path, "Crew,BRQ4,10099999\r\n" + other.Line() + "\r\n\x1A\r\n"); }},
        {"truncated", [&] { return kxtest::WriteAll(path, {}); }},
        {"deleted", [&] { return QFile::remove(path); }},
        {"replaced by a folder", [&] { return QDir().mkpath(path); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.change());
        emit program->Window().lblGPSPlotter->clicked();
        ASSERT_TRUE(QTest::qWaitFor([map] { return !map->Loading(); }, 30000));
        map->SelectSurveyDay(QDate(2019, 2, 3));
        ASSERT_TRUE(QTest::qWaitFor([map] { return !map->Loading(); }, 30000));
        EXPECT_EQ(map->lblSurveydate->text(), "03/02/19");
        EXPECT_EQ(map->lblModelSerial->text(), "Model: ARQ4    Serial: 10012345");
        EXPECT_EQ(map->lblShowingFor->text(), shown);
        EXPECT_EQ(kxtest::ReadAll(kx::frmMap::MapScriptPath()), drawn);
        EXPECT_TRUE(services.prompter.shown.empty());
    }
    map->close();
}

// An open map follows the current data file: a file opened while it shows another is read and
// its first survey drawn once the file's data view has read it; View Map brings it up to date too.
TEST_F(AppExport, TheMapFollowsTheCurrentFile)
{
    CurrentFile(20); // surveys of 03/02/19
    const auto map = [] { return ShownMap(); };
    emit program->Window().lblGPSPlotter->clicked();
    ASSERT_TRUE(map());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !map()->Loading(); }, 30000));
    EXPECT_EQ(map()->lblSurveydate->text(), "03/02/19");

    // Open: a file of another month.
    const auto another = [](const QString& name, const QByteArray& date) {
        const QString path = App().DataPath + "/" + name;
        kxtest::Rec r;
        r.date = date;
        EXPECT_TRUE(kxtest::WriteAll(path, "Crew,ARQ4,10012345\r\n" + r.Line() + "\r\n\x1A\r\n"));
        return path;
    };
    services.dialogs.answers = {another("april.kdf", "170419")};
    QTest::mouseClick(program->Window().lblOpenExistingFile, Qt::LeftButton);
    const auto view = [this] { return program->Transfer().DataView(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return view() && view()->FilePath().endsWith("april.kdf") && view()->Ready(); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !map()->Loading(); }, 30000));
    EXPECT_EQ(map()->lblSurveydate->text(), "17/04/19");

    // Another file made current without a view of its own: View Map reads it.
    kx::SetCurrentDataFile(another("june.kdf", "050619"));
    emit program->Window().lblGPSPlotter->clicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !map()->Loading(); }, 30000));
    EXPECT_EQ(map()->lblSurveydate->text(), "05/06/19");
    map()->close();
}

} // namespace
