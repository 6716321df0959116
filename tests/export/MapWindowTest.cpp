#include "SurveyTestSupport.h"
#include "common/Files.h"
#include "core/AppState.h"
#include "export/frmMap.h"
#include "common/doubles/TestServices.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCharFormat>
#include <gtest/gtest.h>

#include <functional>

using namespace kx;
using kxtest::London;
using kxtest::Rec;

namespace {

class MapWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetAppState();
        App().AppDataFolder = dir.path() + "/appdata";
        App().DataPath = dir.path() + "/Data";
        kx::SetCurrentDataFile(kx::App().DataPath + "/survey file.kdf");
        ASSERT_TRUE(QDir().mkpath(App().AppDataFolder + "/js"));
        ASSERT_TRUE(QDir().mkpath(App().DataPath));
        ASSERT_TRUE(QFile::copy(KX_TEST_SOURCE_DIR "/../assets/js/map.js", App().AppDataFolder + "/js/map.js"));
    }
    void TearDown() override { ResetAppState(); }

    static QByteArray FileBytes(const QStringList& records)
    {
        QByteArray bytes = "// comment\r\n" + kxtest::kHeader.toLatin1() + "\r\n";
        for (const QString& r : records) bytes += r.toLatin1() + "\r\n";
        return bytes + "\x1A\r\n";
    }
    void WriteDataFile(const QStringList& records)
    {
        ASSERT_TRUE(test::WriteAll(kx::CurrentDataFilePath(), FileBytes(records)));
    }
    QByteArray Script() const { return test::ReadAll(frmMap::MapScriptPath()); }
    // The window reads the data file off its thread; the event loop runs until it is done.
    static bool Loaded(const frmMap& w) { return QTest::qWaitFor([&] { return !w.Loading(); }, 30000); }

    QTemporaryDir dir;
    TestServices services;
};

} // namespace

TEST_F(MapWindow, OpensOnFirstMonthWithPositionsClicksAndChooses)
{
    WriteDataFile({
        Rec("100418", "080000", "0000.00000N00000.00000E"), // April: no position
        Rec("170518", "100000", London()), Rec("170518", "100030", London(50)), // survey 1 of the 17th
        Rec("170518", "110000", London(100)),                                   // survey 2 of the 17th
        Rec("200518", "090000", London(200)),
        Rec("030618", "090000", London(300)),
    });
    frmMap w;
    w.LoadSurveyMap();
    ASSERT_TRUE(Loaded(w));
    EXPECT_EQ(w.MonthView1->yearShown(), 2018);
    EXPECT_EQ(w.MonthView1->monthShown(), 5);
    EXPECT_EQ(w.MonthView1->minimumDate(), QDate(2018, 5, 1));
    EXPECT_EQ(w.MonthView1->maximumDate(), QDate(2018, 6, 30));
    EXPECT_EQ(w.MonthView1->dateTextFormat(QDate(2018, 5, 20)).fontWeight(), QFont::Bold);
    EXPECT_NE(w.MonthView1->dateTextFormat(QDate(2018, 5, 18)).fontWeight(), QFont::Bold);
    EXPECT_EQ(w.lblSurveydate->text(), "17/05/18");
    EXPECT_EQ(w.cboSurveyTime->count(), 2);
    EXPECT_EQ(w.lblShowingFor->text(), "Start: 10:00:00  End: 10:00:30");
    EXPECT_EQ(w.lblSurveyLength->text(), "0 hours, 0 minutes, 30 seconds");
    EXPECT_EQ(w.lblModelSerial->text(), "Model: ARQ4    Serial: 123456");
    EXPECT_EQ(Script().count("{lat: "), 3); // the centre and two points

    w.ChooseSurvey(1);
    EXPECT_EQ(w.lblShowingFor->text(), "Start: 11:00:00  End: 11:00:00");
    EXPECT_TRUE(Script().contains("center: {lat: 51.500017, lng: -0.25}, \r\n"));
    EXPECT_TRUE(Script().contains("\r\n{lat: 51.500017, lng: -0.25}\r\n"));

    // The first click on a day counts; month and year are the clicked date's.
    QTest::mouseClick(w.MonthView1, Qt::LeftButton); // a click without a date changes nothing
    w.SelectSurveyDay(QDate(2018, 6, 3));
    EXPECT_EQ(w.lblSurveydate->text(), "03/06/18");
    EXPECT_EQ(w.cboSurveyTime->count(), 1);
    EXPECT_EQ(Script().count("{lat: "), 2);

    // A day without positions writes an empty survey: the page never shows an older one.
    w.SelectSurveyDay(QDate(2018, 6, 4));
    EXPECT_TRUE(Script().contains("center: null"));
    EXPECT_EQ(w.cboSurveyTime->itemText(0), "00:00:00");
}

// Enter or Space on a day of the calendar lists its surveys and draws the first, as a click does;
// the calendar and its days carry a name of their own, not the frame's title.
TEST_F(MapWindow, DaysAreChosenFromTheKeyboard)
{
    WriteDataFile({Rec("170518", "100000", London()), Rec("170518", "110000", London(100)),
                   Rec("200518", "090000", London(200)), Rec("220518", "090000", London(300))});
    frmMap w;
    w.LoadSurveyMap();
    ASSERT_TRUE(Loaded(w));
    auto* days = w.MonthView1->findChild<QAbstractItemView*>("qt_calendar_calendarview");
    ASSERT_NE(days, nullptr);
    EXPECT_EQ(w.MonthView1->focusProxy(), days);
    EXPECT_EQ(w.MonthView1->accessibleName(), "Survey day");
    EXPECT_EQ(days->accessibleName(), "Survey day");
    ASSERT_EQ(w.lblSurveydate->text(), "17/05/18");

    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QDate day;
        const char* shown;
        int surveys;
    } cases[] = {
        {"space", Qt::Key_Space, Qt::NoModifier, QDate(2018, 5, 20), "20/05/18", 1},
        {"return", Qt::Key_Return, Qt::NoModifier, QDate(2018, 5, 17), "17/05/18", 2},
        {"keypad enter", Qt::Key_Enter, Qt::KeypadModifier, QDate(2018, 5, 22), "22/05/18", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.MonthView1->setSelectedDate(c.day); // moving to a day chooses nothing yet
        QTest::keyClick(days, c.key, c.mods);
        EXPECT_EQ(w.lblSurveydate->text(), c.shown);
        EXPECT_EQ(w.cboSurveyTime->count(), c.surveys);
        EXPECT_EQ(Script().count("{lat: "), 2); // the centre and the day's first survey
    }
}

TEST_F(MapWindow, MonthChangeFollowsTheShownMonth)
{
    WriteDataFile({Rec("170518", "100000", London()), Rec("020718", "120000", London(5)), Rec("050718", "130000", London(6))});
    frmMap w;
    w.LoadSurveyMap();
    ASSERT_TRUE(Loaded(w));
    w.MonthView1->setCurrentPage(2018, 7);
    EXPECT_EQ(w.lblSurveydate->text(), "02/07/18");
    EXPECT_EQ(w.lblShowingFor->text(), "Start: 12:00:00  End: 12:00:00");
    w.MonthView1->setCurrentPage(2018, 6); // no positions in June
    EXPECT_EQ(w.lblSurveydate->text(), "//");
    EXPECT_EQ(w.lblSurveyLength->text(), "0 hours, 0 minutes, 0 seconds");
    EXPECT_TRUE(Script().contains("center: null"));
}

// Like the data views, the window keeps what it read: a file copied over, truncated, deleted or
// replaced by a folder under the open window is not read again, by a day clicked, a month shown,
// a survey chosen or View Map on the main window; the map script keeps the surveys read.
TEST_F(MapWindow, AFileChangedOnDiskIsNotReadAgain)
{
    const QStringList other = {Rec("020719", "090000", London(7)), Rec("020719", "090005", London(8))};
    const struct {
        const char* name;
        std::function<bool(const QString&)> change;
    } cases[] = {
        {"copied over", [&](const QString& p) { return test::WriteAll(p, FileBytes(other).replace("ARQ4", "BRQ4")); }},
        {"truncated", [](const QString& p) { return test::WriteAll(p, {}); }},
        {"deleted", [](const QString& p) { return QFile::remove(p); }},
        {"replaced by a folder", [](const QString& p) { return QFile::remove(p) && QDir().mkpath(p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(kx::CurrentDataFilePath()).removeRecursively();
        QFile::remove(kx::CurrentDataFilePath());
        WriteDataFile({Rec("170518", "100000", London()), Rec("170518", "100001", London(1)),
                       Rec("170518", "110000", London(2)), Rec("200518", "090000", London(3))});
        frmMap w;
        w.LoadSurveyMap();
        ASSERT_TRUE(Loaded(w));
        const QByteArray drawn = Script();
        ASSERT_EQ(drawn.count("{lat: "), 3);

        ASSERT_TRUE(c.change(kx::CurrentDataFilePath()));
        w.SelectSurveyDay(QDate(2018, 5, 20));
        EXPECT_FALSE(w.Loading());
        EXPECT_EQ(w.lblSurveydate->text(), "20/05/18");
        EXPECT_EQ(w.lblShowingFor->text(), "Start: 09:00:00  End: 09:00:00");
        w.SelectSurveyDay(QDate(2018, 5, 17));
        w.ChooseSurvey(0);
        EXPECT_EQ(w.cboSurveyTime->count(), 2);
        EXPECT_EQ(w.lblShowingFor->text(), "Start: 10:00:00  End: 10:00:01");
        EXPECT_EQ(w.lblModelSerial->text(), "Model: ARQ4    Serial: 123456");
        EXPECT_EQ(Script(), drawn);
        w.FollowCurrentFile(); // View Map on the main window
        EXPECT_FALSE(w.Loading());
        w.ChangeSurveyMonth(2018, 6);
        EXPECT_FALSE(w.Loading());
        EXPECT_EQ(w.lblSurveydate->text(), "//");
        EXPECT_NE(w.lblShowingFor->text(), "No positions in this data file.");
        EXPECT_TRUE(services.prompter.shown.empty());
    }
}

// A file the window must read and cannot: the message names it, and what the window shows and the
// map script stay as they were.
TEST_F(MapWindow, AFileThatCannotBeReadIsNamedAndTheMapKept)
{
    WriteDataFile({Rec("170518", "100000", London()), Rec("170518", "100001", London(1))});
    frmMap w;
    w.LoadSurveyMap();
    ASSERT_TRUE(Loaded(w));
    const QByteArray drawn = Script();
    ASSERT_EQ(drawn.count("{lat: "), 3);
    const QString folder = App().DataPath + "/a folder.kdf";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& path : {App().DataPath + "/gone.kdf", folder}) {
        SCOPED_TRACE(path.toStdString());
        services.prompter.shown.clear();
        kx::SetCurrentDataFile(path);
        w.FollowCurrentFile();
        ASSERT_TRUE(Loaded(w));
        ASSERT_EQ(services.prompter.Texts().size(), 1);
        EXPECT_TRUE(services.prompter.Texts()[0].startsWith("The data file " + path + " could not be read: "))
            << services.prompter.Texts()[0].toStdString();
        EXPECT_EQ(Script(), drawn);
        EXPECT_EQ(w.lblSurveydate->text(), "17/05/18");
        EXPECT_NE(w.lblShowingFor->text(), "No positions in this data file.");
        // A day clicked must read it again, and says so again.
        w.SelectSurveyDay(QDate(2018, 5, 17));
        ASSERT_TRUE(Loaded(w));
        EXPECT_EQ(services.prompter.Texts().size(), 2);
        EXPECT_EQ(Script(), drawn);
    }

    // A window opened on a file that cannot be read.
    services.prompter.shown.clear();
    frmMap fresh;
    fresh.LoadSurveyMap();
    ASSERT_TRUE(Loaded(fresh));
    EXPECT_EQ(services.prompter.Texts().size(), 1);
    EXPECT_EQ(Script(), drawn);
}

// A file without a single position says so, and keeps saying so when a day is clicked.
TEST_F(MapWindow, FileWithoutPositionsSaysSo)
{
    const struct {
        const char* name;
        QStringList records;
    } cases[] = {
        {"no-position forms", {Rec("170518", "100000", "00000000000000000000000"),
                               Rec("170518", "100001", "0000.00000N00000.00000E"),
                               Rec("170518", "100002", "0000000000X00000000000X")}},
        {"records without the position columns", {Rec("170518", "100000", London()).left(48)}},
        {"positions not written in full",
         {Rec("170518", "100000", kxtest::Gps("51", "30.0000", 'N', "000", "15.000000", 'W'))}},
        {"identity line alone", {}},
    };
    for (const auto& c : cases) {
        WriteDataFile(c.records);
        frmMap w;
        w.LoadSurveyMap();
        ASSERT_TRUE(Loaded(w)) << c.name;
        EXPECT_TRUE(w.lblShowingFor->isVisible()) << c.name;
        EXPECT_EQ(w.lblShowingFor->text().toStdString(), "No positions in this data file.") << c.name;
        EXPECT_TRUE(Script().contains("center: null")) << c.name;
        w.SelectSurveyDay(QDate(2018, 5, 17));
        EXPECT_EQ(w.lblShowingFor->text().toStdString(), "No positions in this data file.") << c.name;
    }
}

// The snapshot a data view holds of the current file is taken as it is, not read again, whether or
// not the file on disk still matches it: the map shows what the view shows.
TEST_F(MapWindow, TakesTheDataViewsSnapshot)
{
    WriteDataFile({Rec("170618", "100000", London())}); // on disk: June
    records::LoadOptions quiet;
    quiet.useDefaultLog = false;
    const QByteArray may = FileBytes({Rec("170518", "100000", London())});
    const records::RecordStorePtr same = records::BuildRecordStore(may, "view", quiet).store;
    ASSERT_EQ(same->Bytes().size(), QFileInfo(kx::CurrentDataFilePath()).size());
    {
        frmMap w;
        w.LoadSurveyMap(same);
        ASSERT_TRUE(Loaded(w));
        EXPECT_EQ(w.lblSurveydate->text(), "17/05/18");
    }
    frmMap w;
    w.LoadSurveyMap(records::BuildRecordStore(may + "\r\n", "view", quiet).store);
    ASSERT_TRUE(Loaded(w));
    EXPECT_EQ(w.lblSurveydate->text(), "17/05/18");
    // A newer snapshot of the same file from a data view is taken; the same one again changes nothing.
    const records::RecordStorePtr newer =
        records::BuildRecordStore(FileBytes({Rec("020718", "100000", London())}), "view", quiet).store;
    w.FollowCurrentFile(newer);
    ASSERT_TRUE(Loaded(w));
    EXPECT_EQ(w.lblSurveydate->text(), "02/07/18");
    w.FollowCurrentFile(newer);
    EXPECT_FALSE(w.Loading());
    w.FollowCurrentFile();
    EXPECT_FALSE(w.Loading());
}

TEST_F(MapWindow, ViewMapOpensThePageWithoutAShell)
{
    App().AppDataFolder = dir.path() + "/app data 'ü\"";
    ASSERT_TRUE(QDir().mkpath(App().AppDataFolder + "/js"));
    ASSERT_TRUE(QFile::copy(KX_TEST_SOURCE_DIR "/../assets/js/map.js", App().AppDataFolder + "/js/map.js"));
    ASSERT_TRUE(QFile::copy(KX_TEST_SOURCE_DIR "/../assets/Map.html", App().AppDataFolder + "/Map.html"));
    WriteDataFile({Rec("170518", "100000", London())});
    frmMap w;
    w.LoadSurveyMap();
    ASSERT_TRUE(Loaded(w));
    QTest::mouseClick(w.lblViewMap, Qt::LeftButton);
    ASSERT_EQ(services.shell.opened.size(), 1u);
    EXPECT_EQ(services.shell.opened[0], App().AppDataFolder + "/Map.html");
    services.shell.result = false;
    w.ViewMap();
    EXPECT_TRUE(services.prompter.Saw("cannot be opened"));
}
