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

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCharFormat>
#include <gtest/gtest.h>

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

    // A click on a day opens that day's pie; a second click only brings it forward.
    emit month.MonthView1->clicked(first);
    frmPieByDayMode* day = month.DayWindow();
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->Day(), first);
    emit month.MonthView1->clicked(first.addDays(1));
    EXPECT_EQ(month.DayWindow(), day);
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
    auto tx = kxtest::Store("T,U,EVN,1", {kxtest::TxLine("050323", "100000", '2', '0')});
    frmPieByDayModeTx day(tx, QDate(2023, 3, 6), nullptr);
    EXPECT_TRUE(day.Pie->isHidden());
    EXPECT_EQ(day.lblPieStatus->text(), "No data for 6 March 2023");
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
