#include "ChartTestSupport.h"
#include "DataGen.h"
#include "charts/frmPieByDayMode.h"
#include "charts/frmPieByDayModeTx.h"
#include "charts/frmPieByMonthMode2.h"
#include "charts/frmPieTx.h"
#include "common/Files.h"
#include "common/RealDialogs.h"
#include "core/AppState.h"
#include "common/doubles/TestServices.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCharFormat>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kx;

namespace {

class ChartWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetAppState();
        App().ImagesPath = dir.path() + "/Images/";
        ASSERT_TRUE(QDir().mkpath(App().ImagesPath));
        services.clock.Set(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    }
    void TearDown() override { ResetAppState(); }

    records::RecordStorePtr Generated(gen::FileKind kind, int count)
    {
        gen::GenOptions o;
        o.kind = kind;
        o.records = count;
        records::LoadOptions lo;
        lo.useDefaultLog = false;
        return records::BuildRecordStore(gen::GenerateDataFile(o), "gen.kdf", lo).store;
    }

    QTemporaryDir dir;
    TestServices services;
};

bool Bold(QCalendarWidget* c, const QDate& d) { return c->dateTextFormat(d).fontWeight() == QFont::Bold; }

} // namespace

TEST_F(ChartWindows, LocatorMonthOpensDayAndSavesImages)
{
    auto store = Generated(gen::FileKind::Locator, 3000);
    ASSERT_TRUE(store && store->HasDays());
    frmPieByMonthMode2 month(store, 0, 0, nullptr);
    month.show();
    const QDate first = store->FirstDate();
    EXPECT_EQ(month.windowTitle(), "Analyse Data");
    EXPECT_EQ(month.MonthView1->monthShown(), first.month());
    EXPECT_TRUE(Bold(month.MonthView1, first));
    EXPECT_FALSE(month.Pie->isHidden());
    EXPECT_EQ(month.Pie->Data().legendTitle, "Mode");
    EXPECT_TRUE(month.Pie->Data().slices.front().exploded);

    // A click on a day opens that day's pie; another click draws its day on the same window.
    emit month.MonthView1->clicked(first);
    frmPieByDayMode* day = month.DayWindow();
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->Day(), first);
    emit month.MonthView1->clicked(first.addDays(1));
    EXPECT_EQ(month.DayWindow(), day);
    EXPECT_EQ(day->Day(), first.addDays(1));
    emit month.MonthView1->clicked(first);
    EXPECT_EQ(day->Day(), first);

    // Save on the day window: the name names its own day, as a day chart.
    services.dialogs.answers.push_back(App().ImagesPath + "day image");
    day->SaveChartImage();
    ASSERT_EQ(services.dialogs.requests.size(), 1u);
    // The dialog gets the images folder and the proposed name apart, and leaves the question about
    // replacing a file to the window, which asks it once.
    EXPECT_EQ(services.dialogs.requests[0].initDir, App().ImagesPath);
    const QString proposed = services.dialogs.requests[0].fileName;
    EXPECT_FALSE(proposed.contains('/')) << proposed.toStdString();
    EXPECT_EQ(services.dialogs.requests[0].overwrite, Overwrite::CallerAsks);
    EXPECT_TRUE(proposed.contains(QString("[on %1-%2-%3]").arg(first.day(), 2, 10, QChar('0')).arg(first.month()).arg(first.year() % 100, 2, 10, QChar('0'))))
        << proposed.toStdString();
    EXPECT_TRUE(proposed.endsWith("[Day].jpg"));
    QImageReader saved(App().ImagesPath + "day image.jpg"); // ".jpg" added to a name without one
    EXPECT_EQ(saved.format(), "jpeg");
    EXPECT_FALSE(saved.read().isNull());

    // The month window's dialog has its title; a cancel writes nothing.
    services.dialogs.answers.push_back(std::nullopt);
    month.SaveChartImage();
    EXPECT_EQ(services.dialogs.requests.back().title, "Save Graph as an Image");
    EXPECT_TRUE(services.dialogs.requests.back().fileName.contains("[All]"));
    EXPECT_EQ(QDir(App().ImagesPath).entryList(QDir::Files).size(), 1);

    // An existing image is replaced only when the user says so.
    const QByteArray before = test::ReadAll(App().ImagesPath + "day image.jpg");
    services.dialogs.answers.push_back(App().ImagesPath + "day image.jpg");
    services.prompter.answers.push_back(Answer::No);
    month.SaveChartImage();
    EXPECT_TRUE(services.prompter.Saw("already exists"));
    EXPECT_EQ(test::ReadAll(App().ImagesPath + "day image.jpg"), before);

    // A folder that cannot be written is reported.
    services.dialogs.answers.push_back(dir.path() + "/no such folder/x.jpg");
    month.SaveChartImage();
    EXPECT_TRUE(services.prompter.Saw("could not be saved"));
}

TEST_F(ChartWindows, TransmitterMonthAndDay)
{
    auto store = Generated(gen::FileKind::Transmitter, 2000);
    ASSERT_TRUE(store && store->HasDays());
    const QDate first = store->FirstDate();
    frmPieTx month(store, first.year(), first.month(), nullptr);
    month.show();
    EXPECT_EQ(month.windowTitle(), "Pie Chart - " + QLocale::c().monthName(first.month()) + " " + QString::number(first.year()));
    EXPECT_TRUE(Bold(month.MonthView1PieTx, first));
    EXPECT_TRUE(month.Pie->Data().caption.startsWith("Transmitter "));
    emit month.MonthView1PieTx->clicked(first);
    ASSERT_NE(month.DayWindow(), nullptr);
    frmPieByDayModeTx* day = month.DayWindow();
    EXPECT_TRUE(day->Pie->Data().caption.contains("Usage by Mode for " + QString::number(first.day())));
    services.dialogs.answers.push_back(App().ImagesPath + "tx.jpg");
    day->SaveChartImage();
    EXPECT_TRUE(services.dialogs.requests.back().fileName.contains("[Day]")); // a day chart's name
    EXPECT_EQ(QImageReader(App().ImagesPath + "tx.jpg").format(), "jpeg");
}

TEST_F(ChartWindows, NoDataShowsTheTextAndNoChart)
{
    auto empty = kxtest::Store("U,ARQ4,1", {});
    frmPieByMonthMode2 month(empty, 2023, 6, nullptr);
    EXPECT_TRUE(month.Pie->isHidden());
    EXPECT_EQ(month.lblPieStatus->text(), "No data for June 2023");
    EXPECT_FALSE(month.lblSaveAsImage->isEnabled()); // nothing to save
    auto tx = kxtest::Store("T,U,EVN,1", {kxtest::TxLine("050323", "100000", '2', '0')});
    frmPieByDayModeTx day(tx, QDate(2023, 3, 6), nullptr);
    EXPECT_TRUE(day.Pie->isHidden());
    EXPECT_EQ(day.lblPieStatus->text(), "No data for 6 March 2023");
    EXPECT_FALSE(day.lblSaveAsImage->isEnabled());
}

TEST_F(ChartWindows, OpenImageFolderAndExit)
{
    auto store = kxtest::Store("U,ARQ4,1", {kxtest::LocLine("050323", "100000", '1')});
    auto* month = new frmPieByMonthMode2(store, 0, 0, nullptr);
    month->show();
    QTest::mouseClick(month->lblOpenImageFolder, Qt::LeftButton);
    ASSERT_EQ(services.shell.opened.size(), 1u);
    EXPECT_EQ(services.shell.opened[0], App().ImagesPath);
    QPointer<frmPieByMonthMode2> alive(month);
    QTest::mouseClick(month->lblExit, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()); // closed and gone: the next opening draws anew
}

// The image never replaces the open data file, however the name taken reaches it: the user is
// told so before any question about replacing, and the dialog comes back.
TEST_F(ChartWindows, SaveImageNeverWritesOverTheOpenDataFile)
{
    gen::GenOptions o;
    o.records = 3000;
    const QByteArray bytes = gen::GenerateDataFile(o);
    records::LoadOptions lo;
    lo.useDefaultLog = false;
    const auto store = records::BuildRecordStore(bytes, "open.jpg", lo).store;
    ASSERT_TRUE(store && store->HasDays());
    const QString data = dir.path() + "/Data/open.jpg";
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/Data"));
    ASSERT_TRUE(test::WriteAll(data, bytes));
    SetCurrentDataFile(data);
    ASSERT_TRUE(QFile::link(data, App().ImagesPath + "linked.jpg"));
    frmPieByMonthMode2 month(store, 0, 0, nullptr);
    month.show();

    struct Case {
        QString chosen;
        QString written;
    };
    const std::vector<Case> cases = {
        {data, data},
        {dir.path() + "/Data/open", data}, // gains ".jpg"
        {App().ImagesPath + "../Data/open.jpg", App().ImagesPath + "../Data/open.jpg"},
        {App().ImagesPath + "linked", App().ImagesPath + "linked.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        services.dialogs.requests.clear();
        services.prompter.shown.clear();
        services.dialogs.answers = {c.chosen}; // then cancelled
        services.prompter.answers = {Answer::Yes, Answer::Yes};
        month.SaveChartImage();
        ASSERT_EQ(services.prompter.shown.size(), 1u);
        EXPECT_EQ(services.prompter.shown[0].text,
                  c.written + " is the data file that is open. Choose another name for the export.");
        EXPECT_EQ(services.prompter.shown[0].title, "Save Image");
        ASSERT_EQ(services.dialogs.requests.size(), 2u);
        EXPECT_EQ(services.dialogs.requests[1].fileName, QFileInfo(c.chosen).fileName());
        EXPECT_EQ(test::ReadAll(data), bytes);
    }
    EXPECT_TRUE(QFileInfo(App().ImagesPath + "linked.jpg").isSymLink());
    EXPECT_EQ(QDir(App().ImagesPath).entryList(QDir::Files | QDir::System), QStringList{"linked.jpg"});
}

// A chart stays open on the file it was drawn from while another file became the current one (a
// capture from the tools window): the image replaces neither, on any chart window, whatever name
// reaches the file, even with Yes ready for the replace question.
TEST_F(ChartWindows, SaveImageNeverWritesOverTheFileTheChartWasDrawnFrom)
{
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/Data"));
    const QString capture = dir.path() + "/Data/capture.kdf";
    ASSERT_TRUE(test::WriteAll(capture, "Field Crew,ARQ4,00012345\r\n"));
    const QByteArray captureBytes = test::ReadAll(capture);

    struct Window {
        const char* name;
        gen::FileKind kind;
        std::function<frmUsageChart*(records::RecordStorePtr, QWidget* keep)> open;
    };
    const std::vector<Window> windows = {
        {"locator month", gen::FileKind::Locator,
         [](records::RecordStorePtr s, QWidget* keep) { return new frmPieByMonthMode2(s, 0, 0, keep); }},
        {"locator day from the month", gen::FileKind::Locator,
         [](records::RecordStorePtr s, QWidget* keep) -> frmUsageChart* {
             auto* month = new frmPieByMonthMode2(s, 0, 0, keep);
             month->OpenDayUsagePie(s->FirstDate());
             return month->DayWindow();
         }},
        {"transmitter month", gen::FileKind::Transmitter,
         [](records::RecordStorePtr s, QWidget* keep) {
             return new frmPieTx(s, s->FirstDate().year(), s->FirstDate().month(), keep);
         }},
        {"transmitter day", gen::FileKind::Transmitter,
         [](records::RecordStorePtr s, QWidget* keep) { return new frmPieByDayModeTx(s, s->FirstDate(), keep); }},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        gen::GenOptions o;
        o.kind = w.kind;
        o.records = 2000;
        const QByteArray bytes = gen::GenerateDataFile(o);
        const QString a = dir.path() + "/Data/A.kdf";
        ASSERT_TRUE(test::WriteAll(a, bytes));
        records::LoadOptions lo;
        lo.useDefaultLog = false;
        const auto store = records::LoadRecordStore(a, lo).store;
        ASSERT_TRUE(store && store->HasDays());
        EXPECT_EQ(store->SourcePath(), a);
        SetCurrentDataFile(capture);
        QWidget keep; // owns the windows, as the data view does
        frmUsageChart* chart = w.open(store, &keep);
        ASSERT_NE(chart, nullptr);
        chart->show();
        ASSERT_TRUE(chart->lblSaveAsImage->isEnabled());

        for (const QString& chosen : {a, App().ImagesPath + "../Data/A.kdf", dir.path() + "/Data/A"}) {
            SCOPED_TRACE(chosen.toStdString());
            services.dialogs.requests.clear();
            services.prompter.shown.clear();
            services.dialogs.answers = {chosen}; // then cancelled
            services.prompter.answers = {Answer::Yes, Answer::Yes};
            const QString written = QFileInfo(chosen).suffix().isEmpty() ? chosen + ".jpg" : chosen;
            ASSERT_TRUE(written != dir.path() + "/Data/A.jpg" || test::WriteAll(written, bytes));
            chart->SaveChartImage();
            if (written == dir.path() + "/Data/A.jpg") {
                // Another file of that name is only asked about, as ever.
                ASSERT_EQ(services.prompter.shown.size(), 1u);
                EXPECT_TRUE(services.prompter.Saw("already exists"));
                EXPECT_EQ(QImageReader(written).format(), "jpeg");
                continue;
            }
            ASSERT_EQ(services.prompter.shown.size(), 1u);
            EXPECT_EQ(services.prompter.shown[0].text,
                      written + " is the data file that is open. Choose another name for the export.");
            EXPECT_EQ(services.prompter.shown[0].title, "Save Image");
            ASSERT_EQ(services.dialogs.requests.size(), 2u); // the dialog came back
            EXPECT_EQ(test::ReadAll(a), bytes);
        }
        // The current file is refused as before.
        services.prompter.shown.clear();
        services.dialogs.answers = {capture};
        services.prompter.answers = {Answer::Yes, Answer::Yes};
        chart->SaveChartImage();
        ASSERT_EQ(services.prompter.shown.size(), 1u);
        EXPECT_EQ(services.prompter.shown[0].text,
                  capture + " is the data file that is open. Choose another name for the export.");
        EXPECT_EQ(test::ReadAll(capture), captureBytes);
        QFile::remove(dir.path() + "/Data/A.jpg");
    }
}

// Another window shows a file that is neither the chart's nor the current one (the survey map, a
// data view left on an earlier file): the image is not saved over it through a link in the images
// folder, on a month chart or on the day chart opened from it; the dialog comes back.
TEST_F(ChartWindows, SaveImageNeverWritesOverAFileAnotherWindowShows)
{
    const QString shown = dir.path() + "/shown.kdf";
    ASSERT_TRUE(test::WriteAll(shown, "Field Crew,ARQ4,00012345\r\n"));
    const QByteArray shownBytes = test::ReadAll(shown);
    const QString link = App().ImagesPath + "picture.jpg";
    ASSERT_TRUE(QFile::link(shown, link));
    SetCurrentDataFile(dir.path() + "/current.kdf");

    for (const bool tx : {false, true}) {
        for (const bool day : {false, true}) {
            SCOPED_TRACE(std::string(tx ? "transmitter " : "locator ") + (day ? "day from the month" : "month"));
            auto store = Generated(tx ? gen::FileKind::Transmitter : gen::FileKind::Locator, 2000);
            QWidget keep; // owns the windows, as the data view does
            frmUsageChart* month = tx ? static_cast<frmUsageChart*>(new frmPieTx(store, store->FirstDate().year(),
                                                                                 store->FirstDate().month(), &keep))
                                      : new frmPieByMonthMode2(store, 0, 0, &keep);
            month->SetOpenFiles([&] { return QStringList{shown}; });
            frmUsageChart* chart = month;
            if (day && tx) {
                static_cast<frmPieTx*>(month)->OpenTxDayUsagePie(store->FirstDate());
                chart = static_cast<frmPieTx*>(month)->DayWindow();
            } else if (day) {
                static_cast<frmPieByMonthMode2*>(month)->OpenDayUsagePie(store->FirstDate());
                chart = static_cast<frmPieByMonthMode2*>(month)->DayWindow();
            }
            ASSERT_NE(chart, nullptr);
            services.dialogs.requests.clear();
            services.prompter.shown.clear();
            services.dialogs.answers = {link}; // then cancelled
            services.prompter.answers = {Answer::Yes, Answer::Yes};
            chart->SaveChartImage();
            ASSERT_EQ(services.prompter.shown.size(), 1u);
            EXPECT_EQ(services.prompter.shown[0].text,
                      link + " is the data file that is open. Choose another name for the export.");
            EXPECT_EQ(services.dialogs.requests.size(), 2u);
            EXPECT_EQ(test::ReadAll(shown), shownBytes);
            EXPECT_TRUE(QFileInfo(link).isSymLink());
        }
    }
}

// With the real save dialog: it opens in the images folder with the proposed name, and replacing
// an image asks one question, not the dialog's and the window's both.
TEST_F(ChartWindows, TheRealSaveDialogOpensInTheImagesFolderAndAsksOnceToReplace)
{
    auto store = Generated(gen::FileKind::Locator, 3000);
    frmPieByMonthMode2 month(store, 0, 0, nullptr);
    month.show();
    month.SaveChartImage(); // the name the window proposes, through the scripted dialog
    ASSERT_EQ(services.dialogs.requests.size(), 1u);
    const QString name = services.dialogs.requests[0].fileName;
    test::RealDialogServices real;
    test::DialogAnswerer user;
    auto canonical = [](const QString& path) { return QFileInfo(path).canonicalFilePath().toStdString(); };
    const std::string folder = canonical(App().ImagesPath);

    month.SaveChartImage(); // cancelled: nothing written
    ASSERT_EQ(user.seen.size(), 1u);
    const auto& dialog = user.seen[0];
    EXPECT_TRUE(dialog.fileDialog);
    EXPECT_EQ(dialog.title, "Save Graph as an Image");
    EXPECT_EQ(canonical(dialog.directory), folder);
    ASSERT_EQ(dialog.selected.size(), 1);
    const QFileInfo proposed(dialog.selected[0]);
    EXPECT_EQ(canonical(proposed.absolutePath()), folder);
    EXPECT_EQ(proposed.fileName().toStdString(), name.toStdString());
    EXPECT_TRUE(name.contains("[All]") && name.endsWith(".jpg")) << name.toStdString();
    EXPECT_TRUE(QDir(App().ImagesPath).entryList(QDir::Files).isEmpty());

    // The proposed name taken while an image of that name is there: one question, then replaced.
    const QString path = proposed.absoluteFilePath();
    ASSERT_TRUE(test::WriteAll(path, "old"));
    user.steps = {test::DialogAnswerer::AcceptProposed(), test::DialogAnswerer::Press(QMessageBox::Yes)};
    month.SaveChartImage();
    ASSERT_EQ(user.seen.size(), 3u);
    EXPECT_EQ(user.Boxes(), 1);
    EXPECT_TRUE(user.seen[2].text.contains("already exists")) << user.seen[2].text.toStdString();
    EXPECT_EQ(QImageReader(path).format(), "jpeg");
}

// An open day pie always shows the day last clicked on its month pie's calendar, or says there is
// no data for it; nothing of an earlier day stays on it.
TEST_F(ChartWindows, TheDayPieFollowsTheClickedDay)
{
    auto loc = kxtest::Store("U,ARQ4,1", {kxtest::LocLine("050323", "100000", '1'), kxtest::LocLine("070323", "100000", '3'),
                                          kxtest::LocLine("070323", "100001", '3')});
    auto tx = kxtest::Store("T,U,EVN,1", {kxtest::TxLine("050323", "100000", '2', '0'), kxtest::TxLine("050323", "100010", '2', '0'),
                                          kxtest::TxLine("070323", "100000", '2', '2'), kxtest::TxLine("070323", "100030", '2', '2')});
    struct Case {
        const char* name;
        std::function<frmUsageChart*()> month;       // the month pie
        std::function<QCalendarWidget*(frmUsageChart*)> calendar;
        std::function<frmUsageChart*(frmUsageChart*)> day; // its day pie
        std::function<QDate(frmUsageChart*)> shown;    // the day the day pie shows
        QString dayTitle;                             // the title's end for the 7th
        QString noData;                               // the text for the 6th
    };
    const std::vector<Case> cases = {
        {"locator", [&] { return new frmPieByMonthMode2(loc, 2023, 3, nullptr); },
         [](frmUsageChart* m) { return static_cast<frmPieByMonthMode2*>(m)->MonthView1; },
         [](frmUsageChart* m) -> frmUsageChart* { return static_cast<frmPieByMonthMode2*>(m)->DayWindow(); },
         [](frmUsageChart* d) { return static_cast<frmPieByDayMode*>(d)->Day(); }, "Usage by Mode for 07/03/23",
         "No data for chosen day"},
        {"transmitter", [&] { return new frmPieTx(tx, 2023, 3, nullptr); },
         [](frmUsageChart* m) { return static_cast<frmPieTx*>(m)->MonthView1PieTx; },
         [](frmUsageChart* m) -> frmUsageChart* { return static_cast<frmPieTx*>(m)->DayWindow(); },
         [](frmUsageChart* d) { return static_cast<frmPieByDayModeTx*>(d)->Day(); }, "Usage by Mode for 7 March 2023",
         "No data for 6 March 2023"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<frmUsageChart> month(c.month());
        month->show();
        QCalendarWidget* calendar = c.calendar(month.get());
        emit calendar->clicked(QDate(2023, 3, 5));
        frmUsageChart* day = c.day(month.get());
        ASSERT_NE(day, nullptr);
        EXPECT_EQ(c.shown(day), QDate(2023, 3, 5));
        EXPECT_TRUE(day->lblSaveAsImage->isEnabled());
        const QString time5 = day->lblUsageTime->text();

        emit calendar->clicked(QDate(2023, 3, 7));
        ASSERT_EQ(c.day(month.get()), day); // the same window, drawn anew
        EXPECT_EQ(c.shown(day), QDate(2023, 3, 7));
        EXPECT_FALSE(day->Pie->isHidden());
        EXPECT_TRUE(day->Pie->Data().caption.endsWith(c.dayTitle)) << day->Pie->Data().caption.toStdString();
        EXPECT_NE(day->lblUsageTime->text(), time5);

        emit calendar->clicked(QDate(2023, 3, 6));
        EXPECT_EQ(c.shown(day), QDate(2023, 3, 6));
        EXPECT_TRUE(day->Pie->isHidden());
        EXPECT_EQ(day->lblPieStatus->text(), c.noData);
        EXPECT_EQ(day->lblUsageTime->text(), ""); // no time of another day
        EXPECT_FALSE(day->lblSaveAsImage->isEnabled()); // no blank picture to save
        // Its image is named after the day it shows.
        services.dialogs.answers.push_back(std::nullopt);
        day->SaveChartImage();
        if (c.name == std::string("locator")) {
            EXPECT_TRUE(services.dialogs.requests.back().fileName.contains("[on 06-3-23]"))
                << services.dialogs.requests.back().fileName.toStdString();
        }
    }
}

// The transmitter month pie reads only the calendar's month: days of the neighbouring months that
// its grid shows are never bold, whichever month it turns to. The locator month pie marks every
// day with records that its grid shows.
TEST_F(ChartWindows, OnlyTheTransmitterCalendarsMonthIsBold)
{
    const QList<QByteArray> days = {"310323", "010423", "300423", "020523"};
    QList<QByteArray> txLines, locLines;
    for (const QByteArray& d : days) {
        txLines << kxtest::TxLine(d, "100000", '2', '0');
        locLines << kxtest::LocLine(d, "100000", '1');
    }
    frmPieTx tx(kxtest::Store("T,U,EVN,1", txLines), 2023, 4, nullptr);
    tx.show();
    QCalendarWidget* c = tx.MonthView1PieTx;
    ASSERT_EQ(std::pair(c->yearShown(), c->monthShown()), std::pair(2023, 4));
    EXPECT_TRUE(Bold(c, QDate(2023, 4, 1)));
    EXPECT_TRUE(Bold(c, QDate(2023, 4, 30)));
    EXPECT_FALSE(Bold(c, QDate(2023, 3, 31))); // in April's grid
    EXPECT_FALSE(Bold(c, QDate(2023, 5, 2)));  // in April's grid
    // Turned by its arrow, as a user does.
    auto* previous = c->findChild<QToolButton*>("qt_calendar_prevmonth");
    ASSERT_NE(previous, nullptr);
    QTest::mouseClick(previous, Qt::LeftButton);
    ASSERT_EQ(std::pair(c->yearShown(), c->monthShown()), std::pair(2023, 3));
    EXPECT_TRUE(Bold(c, QDate(2023, 3, 31)));
    EXPECT_FALSE(Bold(c, QDate(2023, 4, 1))); // in March's grid
    c->setCurrentPage(2023, 5);
    EXPECT_TRUE(Bold(c, QDate(2023, 5, 2)));
    EXPECT_FALSE(Bold(c, QDate(2023, 4, 30)));

    frmPieByMonthMode2 loc(kxtest::Store("U,ARQ4,1", locLines), 2023, 4, nullptr);
    EXPECT_TRUE(Bold(loc.MonthView1, QDate(2023, 3, 31)));
    EXPECT_TRUE(Bold(loc.MonthView1, QDate(2023, 5, 2)));
}

// A file whose records all have impossible dates has no month to chart: every pie says so, and
// a month pie opens on the program's current month, not the computer's.
TEST_F(ChartWindows, RecordsWithoutARealDateAreSaidSo)
{
    auto loc = kxtest::Store("U,ARQ4,1", {kxtest::LocLine("310223", "100000", '1'), kxtest::LocLine("003023", "100000", '1')});
    auto tx = kxtest::Store("T,U,EVN,1", {kxtest::TxLine("310223", "100000", '2', '0'), kxtest::TxLine("310223", "100010", '2', '0')});
    ASSERT_TRUE(loc && !loc->Empty() && !loc->HasDays());
    ASSERT_TRUE(tx && !tx->Empty() && !tx->HasDays());
    services.clock.Set(QDateTime(QDate(2031, 7, 9), QTime(10, 0)));
    frmPieByMonthMode2 month(loc, 0, 0, nullptr);
    frmPieTx txMonth(tx, 0, 0, nullptr);
    frmPieByDayMode day(loc, QDate(2023, 2, 28), nullptr);
    frmPieByDayModeTx txDay(tx, QDate(2023, 2, 28), nullptr);
    for (frmUsageChart* w : std::initializer_list<frmUsageChart*>{&month, &txMonth, &day, &txDay}) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_TRUE(w->Pie->isHidden());
        EXPECT_EQ(w->lblPieStatus->text(), "No records with a valid date");
    }
    EXPECT_EQ(std::pair(month.MonthView1->yearShown(), month.MonthView1->monthShown()), std::pair(2031, 7));
    EXPECT_EQ(std::pair(txMonth.MonthView1PieTx->yearShown(), txMonth.MonthView1PieTx->monthShown()), std::pair(2031, 7));
    EXPECT_EQ(txMonth.windowTitle(), "Pie Chart - July 2031");
}

// The windows and their controls carry the product's names, as object names too.
TEST_F(ChartWindows, WindowsAndControlsCarryTheirNames)
{
    auto loc = kxtest::Store("U,ARQ4,1", {kxtest::LocLine("050323", "100000", '1')});
    auto tx = kxtest::Store("T,U,EVN,1", {kxtest::TxLine("050323", "100000", '2', '0')});
    const QStringList common = {"lblPieStatus", "Label4", "lblSaveAsImage", "lblExit"};
    const struct {
        std::function<QWidget*()> make;
        QString name;
        QStringList controls;
    } cases[] = {
        {[&] { return new frmPieByMonthMode2(loc, 0, 0, nullptr); }, "frmPieByMonthMode2",
         {"Pie", "lblUsageTime", "MonthView1", "Frame2", "lblOpenImageFolder"}},
        {[&] { return new frmPieByDayMode(loc, QDate(2023, 3, 5), nullptr); }, "frmPieByDayMode",
         {"PieD", "lblUsageTime", "Frame1", "lblOpenImageFolder"}},
        {[&] { return new frmPieTx(tx, 2023, 3, nullptr); }, "frmPieTx",
         {"PieTx", "lblUsageTime", "MonthView1PieTx", "Frame2", "lblOpenImageFolder"}},
        {[&] { return new frmPieByDayModeTx(tx, QDate(2023, 3, 5), nullptr); }, "frmPieByDayModeTx",
         {"PieTx", "lblUsageTimeTx", "Frame2", "lblOpenImageFolderTx"}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QWidget> w(c.make());
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(w->objectName(), c.name);
        for (const QString& control : common + c.controls)
            EXPECT_EQ(w->findChildren<QWidget*>(control).size(), 1) << control.toStdString();
    }
}

// On both month pies, Enter or Space on the chosen day opens its pie as a click does, and the
// calendar is named for what it does.
TEST_F(ChartWindows, DaysOpenTheirPieFromTheKeyboard)
{
    auto loc = Generated(gen::FileKind::Locator, 3000);
    auto tx = Generated(gen::FileKind::Transmitter, 2000);
    ASSERT_TRUE(loc && loc->HasDays() && tx && tx->HasDays());
    frmPieByMonthMode2 month(loc, 0, 0, nullptr);
    frmPieTx txMonth(tx, tx->FirstDate().year(), tx->FirstDate().month(), nullptr);
    const struct {
        const char* name;
        QCalendarWidget* calendar;
        QDate first;
        std::function<QWidget*()> dayWindow;
        std::function<QDate()> dayShown;
    } cases[] = {
        {"locator", month.MonthView1, loc->FirstDate(), [&] { return month.DayWindow(); },
         [&] { return month.DayWindow()->Day(); }},
        {"transmitter", txMonth.MonthView1PieTx, tx->FirstDate(), [&] { return txMonth.DayWindow(); },
         [&] { return txMonth.DayWindow()->Day(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* days = c.calendar->findChild<QAbstractItemView*>();
        ASSERT_NE(days, nullptr);
        EXPECT_EQ(c.calendar->accessibleName(), "Day to analyse");
        EXPECT_EQ(days->accessibleName(), "Day to analyse");
        EXPECT_EQ(c.calendar->focusProxy(), days);
        c.calendar->setSelectedDate(c.first);
        QTest::keyClick(days, Qt::Key_Return);
        ASSERT_NE(c.dayWindow(), nullptr);
        EXPECT_EQ(c.dayShown(), c.first);
        QTest::keyClick(days, Qt::Key_Right);
        QTest::keyClick(days, Qt::Key_Space);
        EXPECT_EQ(c.dayShown(), c.first.addDays(1));
    }
}
