// The data views reached from the real main window: at the end of a transfer from a simulated
// locator or transmitter, from Open (the main window waits hidden until the view closes), from
// View Current and from the command line.
#include "app_link/AppEndToEnd.h"

#include "app/MainTransfer.h"
#include "common/Controls.h"
#include "common/Files.h"
#include "link/ReceiveHandler.h"
#include "views/LocatorListModel.h"
#include "views/TxListModel.h"
#include "views/frmViewData.h"
#include "views/frmViewDataTx.h"
#include "charts/frmPieByDayMode.h"
#include "charts/frmPieByDayModeTx.h"
#include "charts/frmPieByMonthMode2.h"
#include "charts/frmPieTx.h"
#include "views/ViewTestSupport.h"

#include "Records.h"

#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using kx::App;
using kx::frmViewData;
using kx::frmViewDataTx;
using kx::TransferEnd;
using namespace kxtest;

namespace {

class AppViewsTest : public kxtest::AppEndToEndTest {
protected:
    void SetUp() override
    {
        AppEndToEndTest::SetUp();
        QObject::connect(&program->Transfer().Handler(), &kx::ReceiveHandler::finished, &W(),
                         [this](const TransferEnd&) { ++ends; });
    }
    kx::frmViewBase* View() { return program->Transfer().DataView(); }
    template <class V>
    V* WaitView()
    {
        EXPECT_TRUE(WaitFor([this] { return View() && View()->Ready(); }, 30000));
        auto* v = qobject_cast<V*>(View());
        EXPECT_TRUE(v) << (View() ? View()->objectName().toStdString() : "no view");
        return v;
    }
    void Transfer(const QDate& from, const QDate& to)
    {
        W().dtpStart->setDate(from);
        W().dtpEnd->setDate(to);
        Click(W().lblDownloadByDate);
        ASSERT_TRUE(WaitFor([this] { return ends >= 1; }, 60000));
    }
    QString Store(const QString& name, const QByteArray& identity, const kxtest::Lines& records)
    {
        const QString path = home.Path() + "/stored/" + name;
        EXPECT_TRUE(QDir().mkpath(home.Path() + "/stored"));
        EXPECT_TRUE(kx::test::WriteAll(path, kxtest::DataFileBytes(identity, records)));
        return path;
    }

    int ends = 0;
};

TEST_F(AppViewsTest, ALocatorTransferEndsInTheLocatorView)
{
    SimConfig c = Device();
    c.records = kx::sim::GenerateLocatorRecords(6000, QDateTime(QDate(2024, 2, 20), QTime(8, 0)), 4);
    c.stream.ignoreRange = true;
    Connect(c);
    Transfer(QDate(2024, 2, 20), QDate(2024, 3, 5));
    frmViewData* v = WaitView<frmViewData>();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->FilePath(), kx::CurrentDataFilePath());
    EXPECT_EQ(v->Model()->rowCount(), 6000);
    EXPECT_EQ(kx::test::Named<QLabel>(*v, "lblModel")->text(), "ARQ4");
    EXPECT_TRUE(v->isVisible());
    EXPECT_TRUE(W().isVisible()); // a transfer leaves the main window up
    EXPECT_EQ(v->parentWidget(), &W());
    // Some of the generated sessions carry positions: the map and KML buttons are on.
    EXPECT_TRUE(v->Store()->AnyPosition());
    EXPECT_TRUE(kxtest::OwnEnabled(W().lblGPSPlotter));
    EXPECT_TRUE(kxtest::OwnEnabled(W().lblExportKML));

    // View Current brings the same window forward, not a new one.
    Click(W().lblAnalyse);
    EXPECT_EQ(View(), v);
    v->close();
    EXPECT_TRUE(W().isVisible());
}

TEST_F(AppViewsTest, ATransmitterTransferEndsInTheTransmitterView)
{
    SimConfig c = Device("EVN", Kind::Transmitter);
    c.records = kx::sim::GenerateTransmitterRecords(800, QDateTime(QDate(2024, 2, 1), QTime(8, 0)), 3);
    c.stream.ignoreRange = true;
    Connect(c);
    Transfer(QDate(2024, 2, 1), QDate(2024, 3, 5));
    frmViewDataTx* v = WaitView<frmViewDataTx>();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Model()->rowCount(), 800);
    EXPECT_EQ(kx::test::Named<QLabel>(*v, "lblModelTx")->text(), "EVN");
    EXPECT_FALSE(kxtest::OwnEnabled(W().lblGPSPlotter));
    EXPECT_FALSE(kxtest::OwnEnabled(W().lblExportKML));
}

TEST_F(AppViewsTest, OpenHidesTheMainWindowUntilTheViewCloses)
{
    const QString loc = Store("Site.kdf", "Survey Team,BRQ4,00099999",
                              kx::sim::GenerateLocatorRecords(300, QDateTime(QDate(2024, 2, 2), QTime(9, 0))));
    const QString tx = Store("Tx.kdf", "T,Bob,EVN,00001234",
                             kx::sim::GenerateTransmitterRecords(50, QDateTime(QDate(2024, 2, 2), QTime(9, 0))));
    services.dialogs.answers = {loc};
    Click(W().lblOpenExistingFile);
    frmViewData* v = WaitView<frmViewData>();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->FilePath(), loc);
    EXPECT_EQ(v->Model()->rowCount(), 300);
    EXPECT_FALSE(W().isVisible());
    EXPECT_TRUE(v->isVisible());
    v->close();
    EXPECT_TRUE(W().isVisible());
    EXPECT_FALSE(View());

    // A view open on another file gives way to the file opened now.
    Click(W().lblAnalyse);
    frmViewData* again = WaitView<frmViewData>();
    ASSERT_TRUE(again);
    QPointer<kx::frmViewBase> old = again;
    services.dialogs.answers = {tx};
    Click(W().lblOpenExistingFile);
    frmViewDataTx* t = WaitView<frmViewDataTx>();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Model()->rowCount(), 50);
    EXPECT_TRUE(old.isNull() || !old->isVisible());
    EXPECT_FALSE(W().isVisible());
    t->close();
    EXPECT_TRUE(W().isVisible());
}

TEST_F(AppViewsTest, TheCommandLineFileOpensItsView)
{
    QDir().mkpath(App().DataPath);
    kx::test::WriteAll(App().DataPath + "/Cmd.kdf",
                       kxtest::DataFileBytes("G,Field Crew,TKW,00055555",
                                             kx::sim::GenerateTransmitterRecords(20, QDateTime(QDate(2024, 1, 9), QTime(9, 0)))));
    StartProgram("\"" + App().DataPath + "/Cmd.kdf\""); // as the desktop passes it
    frmViewDataTx* t = WaitView<frmViewDataTx>();
    ASSERT_TRUE(t);
    EXPECT_EQ(kx::test::Named<QLabel>(*t, "lblUserTx")->text(), "Field Crew");
    EXPECT_EQ(t->Model()->rowCount(), 20);
    EXPECT_FALSE(W().isVisible());
}

TEST_F(AppViewsTest, MapButtonsFollowTheFileOnShow)
{
    // Records of the short layout carry no position.
    const QString loc = Store("NoGps.kdf", "Ann,ERQ4,7",
                              {kxtest::Loc("010324", "080000"), kxtest::Loc("010324", "080001")});
    services.dialogs.answers = {loc};
    Click(W().lblOpenExistingFile);
    frmViewData* v = WaitView<frmViewData>();
    ASSERT_TRUE(v);
    EXPECT_FALSE(kxtest::OwnEnabled(W().lblExportKML));
    EXPECT_FALSE(kxtest::OwnEnabled(W().lblGPSPlotter));
    // View Current turns the KML export on for any file; the view brought forward says otherwise.
    Click(W().lblAnalyse);
    EXPECT_EQ(View(), v);
    EXPECT_FALSE(kxtest::OwnEnabled(W().lblExportKML));
}

} // namespace

// The pie pictures of both views open the usage charts, once per view.
TEST_F(AppViewsTest, PiePicturesOpenTheCharts)
{
    const QString loc = Store("Pie.kdf", "Survey Team,BRQ4,00099999",
                              kx::sim::GenerateLocatorRecords(300, QDateTime(QDate(2024, 2, 2), QTime(9, 0))));
    services.dialogs.answers = {loc};
    Click(W().lblOpenExistingFile);
    frmViewData* v = WaitView<frmViewData>();
    ASSERT_TRUE(v);
    v->ShowLocatorUsagePie();
    auto* pie = v->findChild<kx::frmPieByMonthMode2*>();
    ASSERT_TRUE(pie);
    EXPECT_TRUE(pie->isVisible());
    EXPECT_TRUE(pie->Pie->Data().caption.startsWith("Locator BRQ4, Serial no. 00099999"));
    v->ShowLocatorUsagePie();
    EXPECT_EQ(v->findChildren<kx::frmPieByMonthMode2*>().size(), 1);
    v->close();

    const QString tx = Store("PieTx.kdf", "T,Bob,EVN,00001234",
                             kx::sim::GenerateTransmitterRecords(200, QDateTime(QDate(2024, 2, 2), QTime(9, 0))));
    services.dialogs.answers = {tx};
    Click(W().lblOpenExistingFile);
    frmViewDataTx* t = WaitView<frmViewDataTx>();
    ASSERT_TRUE(t);
    t->ShowTransmitterUsagePie();
    EXPECT_TRUE(t->findChild<kx::frmPieTx*>() || t->findChild<kx::frmPieByDayModeTx*>());
}

// The transmitter view's day pie always shows the day on the calendar: an open day pie draws the
// day chosen since, and after the calendar's arrow turns to a month without records it says there
// is no data for a day of that month, never charts a day of the month before.
TEST_F(AppViewsTest, TheTransmitterDayPieShowsTheCalendarsDay)
{
    const QString tx = Store("Days.kdf", "T,Bob,EVN,00001234",
                             {kxtest::Tx("050224", "100000", '2'), kxtest::Tx("050224", "100010", '2'),
                              kxtest::Tx("070224", "100000", '2'), kxtest::Tx("070224", "100020", '2'),
                              kxtest::Tx("030424", "100000", '2'), kxtest::Tx("030424", "100005", '2')});
    services.dialogs.answers = {tx};
    Click(W().lblOpenExistingFile);
    frmViewDataTx* t = WaitView<frmViewDataTx>();
    ASSERT_TRUE(t);
    QTest::mouseClick(t->Option(kx::ViewMode::Day), Qt::LeftButton);
    ASSERT_EQ(t->ShownDay(), QDate(2024, 2, 5));
    QTest::mouseClick(t->Pie(), Qt::LeftButton);
    auto* day = t->findChild<kx::frmPieByDayModeTx*>();
    ASSERT_TRUE(day);
    EXPECT_EQ(day->Day(), QDate(2024, 2, 5));

    emit t->Calendar()->clicked(QDate(2024, 2, 7));
    ASSERT_EQ(t->ShownDay(), QDate(2024, 2, 7));
    QTest::mouseClick(t->Pie(), Qt::LeftButton);
    EXPECT_EQ(t->findChildren<kx::frmPieByDayModeTx*>().size(), 1);
    EXPECT_EQ(day->Day(), QDate(2024, 2, 7));
    EXPECT_TRUE(day->Pie->Data().caption.endsWith("Usage by Mode for 7 February 2024"));

    auto* next = t->Calendar()->findChild<QToolButton*>("qt_calendar_nextmonth");
    ASSERT_TRUE(next);
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_EQ(std::pair(t->Calendar()->yearShown(), t->Calendar()->monthShown()), std::pair(2024, 3));
    EXPECT_FALSE(t->ShownDay().isValid()); // March has no records
    QTest::mouseClick(t->Pie(), Qt::LeftButton);
    EXPECT_EQ(std::pair(day->Day().year(), day->Day().month()), std::pair(2024, 3));
    EXPECT_TRUE(day->Pie->isHidden());
    EXPECT_TRUE(day->lblPieStatus->text().endsWith(" March 2024")) << day->lblPieStatus->text().toStdString();
    EXPECT_EQ(day->lblUsageTimeTx->text(), "");
}
