// The two data view windows offscreen on generated files: what they list in the All and Day
// views, the calendar's range and bold days, month changes, the usage labels, header-click
// sorting, the pie pictures' signals, files without records and files that cannot be read.
#include "views/ViewTestSupport.h"

#include "common/Controls.h"
#include "common/Keyboard.h"

#include "core/AppState.h"
#include "platform/CalendarMarks.h"
#include "common/doubles/TestServices.h"
#include "views/LocatorListModel.h"
#include "views/TxListModel.h"
#include "views/frmViewData.h"
#include "views/frmViewDataTx.h"

#include "DataGen.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCalendarWidget>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using kx::frmViewData;
using kx::frmViewDataTx;
using kx::ViewMode;
using kx::test::Named;
using kx::records::RecordStorePtr;
using kxtest::Lines;
using kxtest::Loc;
using kxtest::Tx;

namespace {

struct PieCall {
    QString kind;
    int month = -1, year = -1;
    QDate day;
    QWidget* owner = nullptr;
    RecordStorePtr store;
};

class ViewWindowTest : public ::testing::Test {
protected:
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.path() + "/" + name;
        EXPECT_TRUE(kx::test::WriteAll(path, bytes));
        return path;
    }
    QString Generate(const QString& name, kx::gen::GenOptions o)
    {
        const QString path = dir.path() + "/" + name;
        QString error;
        EXPECT_TRUE(kx::gen::WriteDataFile(path, o, &error)) << error.toStdString();
        return path;
    }

    // Notes what a window says outward: the map buttons, its closing (the main window shown
    // again) and the pies it asks for.
    void Listen(kx::frmViewBase* w)
    {
        QObject::connect(w, &kx::frmViewBase::mapAvailable, w, [this](bool on) { mapButtons.push_back(on); });
        QObject::connect(w, &kx::frmViewBase::closing, w, [this] { ++mainShown; });
        if (auto* loc = qobject_cast<frmViewData*>(w))
            QObject::connect(loc, &frmViewData::monthPieRequested, loc, [this, loc](RecordStorePtr s, int m, int y) {
                pies.push_back({"locator month", m, y, {}, loc, s});
            });
        if (auto* tx = qobject_cast<frmViewDataTx*>(w)) {
            QObject::connect(tx, &frmViewDataTx::monthPieRequested, tx, [this, tx](RecordStorePtr s, int m, int y) {
                pies.push_back({"tx month", m, y, {}, tx, s});
            });
            QObject::connect(tx, &frmViewDataTx::dayPieRequested, tx, [this, tx](RecordStorePtr s, QDate d) {
                pies.push_back({"tx day", 0, 0, d, tx, s});
            });
        }
    }
    template <class W>
    W* Make(const QString& path)
    {
        auto* w = new W(nullptr, path);
        Listen(w);
        return w;
    }

    // Shows the window and waits for its first fill.
    template <class W>
    W* Open(const QString& path)
    {
        auto* w = Make<W>(path);
        windows.emplace_back(w);
        w->show();
        EXPECT_TRUE(QTest::qWaitFor([w] { return w->Ready(); }, 30000));
        return w;
    }

    // The texts of a window's labels, by their names.
    static QStringList Labels(const QWidget& window, std::initializer_list<const char*> names)
    {
        QStringList out;
        for (const char* name : names)
            if (auto* l = Named<QLabel>(window, name)) out << l->text();
        return out;
    }
    static void ClickHeader(QTableView* list, int column)
    {
        QHeaderView* h = list->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2));
    }
    static std::vector<QDate> ExpectedDays(const RecordStorePtr& s) { return s->Days(); }

    kx::TestServices services;
    QTemporaryDir dir;
    std::vector<std::unique_ptr<QWidget>> windows;
    std::vector<bool> mapButtons;
    int mainShown = 0;
    std::vector<PieCall> pies;
};

TEST_F(ViewWindowTest, LocatorViewAllDayAndMonths)
{
    kx::gen::GenOptions o;
    o.records = 30000;
    o.start = QDateTime(QDate(2024, 3, 27), QTime(8, 0));
    frmViewData* w = Open<frmViewData>(Generate("loc.kdf", o));
    const RecordStorePtr store = w->Store();
    ASSERT_TRUE(store);
    ASSERT_GE(store->Days().size(), 4u);
    const QDate first = store->FirstDate(), last = store->LastDate();
    ASSERT_LT(first.month() + 12 * first.year(), last.month() + 12 * last.year()) << "spans two months";

    // All: every record, the calendar disabled and marked, the identity and the usage shown.
    EXPECT_EQ(w->Model()->rowCount(), 30000);
    EXPECT_TRUE(w->List()->isVisible());
    EXPECT_FALSE(w->lblNoData->isVisible());
    EXPECT_EQ(w->windowTitle(), "View Data - Showing:  27/03/24  -  " + last.toString("dd/MM/yy"));
    EXPECT_EQ(Labels(*w, {"lblUser", "lblModel", "lblSerialNo"}), (QStringList{"Survey Team", "ARQ4", "10012345"}));
    EXPECT_EQ(Labels(*w, {"lblUsageTimeHours", "lblUsageTimeMins", "lblUsageTimeSecs"}),
              (QStringList{"8 Hrs", "20 Mins", "0 Secs"})); // 30000 s
    EXPECT_TRUE(w->Option(ViewMode::All)->isChecked());
    EXPECT_FALSE(w->Calendar()->isEnabled());
    EXPECT_EQ(kx::BoldDays(*w->Calendar()), store->Days());
    EXPECT_EQ(w->Calendar()->minimumDate(), QDate(first.year(), first.month(), 1));
    EXPECT_EQ(w->Calendar()->maximumDate(), QDate(last.year(), last.month(), last.daysInMonth()));
    EXPECT_EQ(mapButtons.back(), store->AnyPosition());
    EXPECT_EQ(w->lblModeKeyGenLetter->text(), "T");

    // The pie from All: no month of its own.
    QTest::mouseClick(w->Pie(), Qt::LeftButton);
    ASSERT_EQ(pies.size(), 1u);
    EXPECT_EQ(pies[0].kind, "locator month");
    EXPECT_EQ(pies[0].month, 0);
    EXPECT_EQ(pies[0].owner, w);
    EXPECT_EQ(pies[0].store, store);

    // Day: the calendar started on today held in range (the file's last month); its first day
    // with records is listed and selected.
    QTest::mouseClick(w->Option(ViewMode::Day), Qt::LeftButton);
    EXPECT_TRUE(w->DayMode());
    EXPECT_TRUE(w->Calendar()->isEnabled());
    const QDate lastMonthFirstDay = store->FirstDayInMonth(last.year(), last.month());
    EXPECT_EQ(w->ShownDay(), lastMonthFirstDay);
    EXPECT_EQ(w->Calendar()->selectedDate(), lastMonthFirstDay);
    EXPECT_EQ(w->Model()->rowCount(), int(store->DayRows(lastMonthFirstDay).size()));
    EXPECT_EQ(w->windowTitle(), "View Data - Showing:  " + lastMonthFirstDay.toString("dd/MM/yy") + "  -  " +
                                    lastMonthFirstDay.toString("dd/MM/yy"));

    // A click on another bold day lists that day (the calendar turns to its month).
    const QDate another = store->Days()[1];
    emit w->Calendar()->clicked(another);
    EXPECT_EQ(w->ShownDay(), another);
    EXPECT_EQ(w->Model()->rowCount(), int(store->DayRows(another).size()));
    // The pie from Day: the month listed.
    QTest::mouseClick(w->Pie(), Qt::LeftButton);
    ASSERT_EQ(pies.size(), 2u);
    EXPECT_EQ(std::pair(pies[1].month, pies[1].year), std::pair(another.month(), another.year()));

    // Paging lists the first day with records of the month turned to.
    EXPECT_EQ(std::pair(w->Calendar()->yearShown(), w->Calendar()->monthShown()), std::pair(another.year(), another.month()));
    w->Calendar()->setCurrentPage(last.year(), last.month());
    EXPECT_EQ(w->ShownDay(), lastMonthFirstDay);
    w->Calendar()->setCurrentPage(first.year(), first.month());
    EXPECT_EQ(w->ShownDay(), first);
    // A day without records: nothing listed, the label instead.
    emit w->Calendar()->clicked(QDate(first.year(), first.month(), 1));
    EXPECT_EQ(w->Model()->rowCount(), 0);
    EXPECT_FALSE(w->List()->isVisible());
    EXPECT_TRUE(w->lblNoData->isVisible());
    EXPECT_EQ(w->windowTitle(), "View Data - Showing:    -  ");
    EXPECT_EQ(Labels(*w, {"lblUsageTimeHours", "lblUsageTimeMins", "lblUsageTimeSecs"}),
              (QStringList{"0 Hrs", "0 Mins", "0 Secs"}));

    // Back to All: every record again, the calendar disabled.
    QTest::mouseClick(w->Option(ViewMode::All), Qt::LeftButton);
    EXPECT_FALSE(w->DayMode());
    EXPECT_EQ(w->Model()->rowCount(), 30000);
    EXPECT_FALSE(w->Calendar()->isEnabled());

    // Closing shows the main window again.
    w->close();
    EXPECT_EQ(mainShown, 1);
}

// The All and Day options act on toggled, so code, the keyboard and accessibility tools switch the
// view as the mouse does; the option that goes off does not fill the list a second time.
TEST_F(ViewWindowTest, OptionsSwitchTheViewWithoutTheMouse)
{
    const QString locator = Write("loc.kdf", kxtest::DataFileBytes("A,ERQ4,1", {Loc("010324", "080000"),
                                                                              Loc("010324", "080001"),
                                                                              Loc("020324", "080000")}));
    const QString transmitter = Write("tx.kdf", kxtest::DataFileBytes("T,B,EVN,2", {Tx("010324", "080000", '0'),
                                                                                    Tx("010324", "090000", 'F'),
                                                                                    Tx("020324", "100000", '0')}));
    for (kx::test::Switch way : kx::test::kSwitches) {
        for (const bool tx : {false, true}) {
            SCOPED_TRACE(std::string(tx ? "transmitter view, " : "locator view, ") + kx::test::SwitchName(way));
            kx::frmViewBase* w = tx ? static_cast<kx::frmViewBase*>(Open<frmViewDataTx>(transmitter))
                                    : Open<frmViewData>(locator);
            ASSERT_TRUE(w->Ready());
            const QAbstractItemModel* list = w->List()->model();
            ASSERT_EQ(list->rowCount(), 3);
            int fills = 0;
            QObject::connect(w, &kx::frmViewBase::filled, w, [&] { ++fills; });

            // Day: the first day with records of the calendar's month (March 2024).
            kx::test::SwitchButton(w->Option(ViewMode::Day), way);
            EXPECT_TRUE(w->Option(ViewMode::Day)->isChecked());
            EXPECT_FALSE(w->Option(ViewMode::All)->isChecked());
            EXPECT_TRUE(w->DayMode());
            EXPECT_EQ(w->ShownDay(), QDate(2024, 3, 1));
            EXPECT_EQ(list->rowCount(), 2);
            EXPECT_TRUE(w->Calendar()->isEnabled());
            EXPECT_EQ(fills, 1);

            // Back to All.
            kx::test::SwitchButton(w->Option(ViewMode::All), way);
            EXPECT_TRUE(w->Option(ViewMode::All)->isChecked());
            EXPECT_FALSE(w->DayMode());
            EXPECT_EQ(list->rowCount(), 3);
            EXPECT_FALSE(w->Calendar()->isEnabled());
            EXPECT_EQ(fills, 2);
        }
    }
}

// Keyboard and screen reader users reach every control of a view: Tab leaves the list for the
// options, the pie picture and the calendar and comes round to the list again; each control has a
// name of its own; the pie picture opens the charts on Space, Enter and its accessible action.
TEST_F(ViewWindowTest, KeyboardAndScreenReadersReachEveryControl)
{
    const QString locator = Write("loc.kdf", kxtest::DataFileBytes("A,ERQ4,1", {Loc("010324", "080000"),
                                                                              Loc("020324", "080000")}));
    const QString transmitter = Write("tx.kdf", kxtest::DataFileBytes("T,B,EVN,2", {Tx("010324", "080000", '0'),
                                                                                    Tx("020324", "100000", '0')}));
    for (const bool tx : {false, true}) {
        SCOPED_TRACE(tx ? "transmitter view" : "locator view");
        pies.clear();
        kx::frmViewBase* w = tx ? static_cast<kx::frmViewBase*>(Open<frmViewDataTx>(transmitter))
                                : Open<frmViewData>(locator);
        ASSERT_TRUE(w->Ready());
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        const auto focused = [] { return QApplication::focusWidget(); };
        const auto tab = [&] { QTest::keyClick(focused(), Qt::Key_Tab); };
        // The control that has the focus, as one of the view's own (the calendar's inner parts
        // count as the calendar).
        const auto at = [&]() -> QWidget* {
            for (QWidget* c : std::initializer_list<QWidget*>{w->List(), w->Option(ViewMode::All), w->Option(ViewMode::Day),
                                                             w->Pie(), w->Calendar()})
                if (focused() == c || c->isAncestorOf(focused())) return c;
            return focused();
        };

        // Day, so that the calendar can be used; then round from the list with Tab.
        w->Option(ViewMode::Day)->setChecked(true);
        ASSERT_TRUE(w->Calendar()->isEnabled());
        w->List()->setFocus();
        ASSERT_EQ(at(), w->List());
        std::vector<QWidget*> round;
        for (int i = 0; i < 8 && (round.empty() || round.back() != w->List()); ++i) {
            tab();
            round.push_back(at());
        }
        // The options are one stop, as a group of option buttons is; the arrow keys move between them.
        EXPECT_EQ(round, (std::vector<QWidget*>{w->Option(ViewMode::All), w->Pie(), w->Calendar(), w->List()}));
        w->Option(ViewMode::Day)->setFocus();
        QTest::keyClick(w->Option(ViewMode::Day), Qt::Key_Up);
        EXPECT_EQ(focused(), w->Option(ViewMode::All));
        EXPECT_TRUE(w->Option(ViewMode::All)->isChecked());
        EXPECT_FALSE(w->DayMode());
        QTest::keyClick(w->Option(ViewMode::All), Qt::Key_Down);
        EXPECT_EQ(focused(), w->Option(ViewMode::Day));
        EXPECT_TRUE(w->DayMode());

        // Names of their own, as a screen reader announces them.
        const auto name = [](QWidget* c) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c);
            return a ? a->text(QAccessible::Name) : QString();
        };
        EXPECT_EQ(name(w->Option(ViewMode::All)).toStdString(), "All");
        EXPECT_EQ(name(w->Option(ViewMode::Day)).toStdString(), "Day");
        EXPECT_EQ(name(w->Pie()).toStdString(), "Usage chart");
        QStringList names;
        for (QWidget* c : std::initializer_list<QWidget*>{w->List(), w->Option(ViewMode::All), w->Option(ViewMode::Day),
                                                         w->Pie(), w->Calendar()}) {
            EXPECT_FALSE(name(c).isEmpty()) << c->objectName().toStdString();
            EXPECT_FALSE(names.contains(name(c))) << name(c).toStdString();
            names << name(c);
        }

        // The pie picture: a button that opens the charts on Space, Enter and the press action.
        w->Pie()->setFocus();
        ASSERT_EQ(focused(), w->Pie());
        QTest::keyClick(w->Pie(), Qt::Key_Space);
        EXPECT_EQ(pies.size(), 1u);
        QTest::keyClick(w->Pie(), Qt::Key_Return);
        EXPECT_EQ(pies.size(), 2u);
        QTest::keyClick(w->Pie(), Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(pies.size(), 3u);
        QAccessibleInterface* pie = QAccessible::queryAccessibleInterface(w->Pie());
        ASSERT_TRUE(pie && pie->actionInterface());
        EXPECT_EQ(pie->role(), QAccessible::Button);
        ASSERT_TRUE(pie->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        pie->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(QTest::qWaitFor([&] { return pies.size() == 4u; }, 5000)); // a click shown as one
        w->hide();
    }
}

// Escape closes either view, whichever of its controls has the focus, as it closes the program's
// boxes and dialogs: the main window is shown again and the view is gone.
TEST_F(ViewWindowTest, EscapeClosesTheView)
{
    const QString locator = Write("loc.kdf", kxtest::DataFileBytes("A,ERQ4,1", {Loc("010324", "080000"),
                                                                              Loc("020324", "080000")}));
    const QString transmitter = Write("tx.kdf", kxtest::DataFileBytes("T,B,EVN,2", {Tx("010324", "080000", '0'),
                                                                                    Tx("020324", "100000", '0')}));
    const auto controls = [](kx::frmViewBase* w) {
        return std::vector<std::pair<const char*, QWidget*>>{{"list", w->List()},
                                                             {"All", w->Option(ViewMode::All)},
                                                             {"Day", w->Option(ViewMode::Day)},
                                                             {"pie", w->Pie()},
                                                             {"calendar", w->Calendar()->focusProxy()}};
    };
    for (const bool tx : {false, true}) {
        for (std::size_t i = 0; i < 5; ++i) {
            kx::frmViewBase* w = tx ? static_cast<kx::frmViewBase*>(Make<frmViewDataTx>(transmitter))
                                    : Make<frmViewData>(locator);
            QPointer<kx::frmViewBase> view = w;
            const auto [name, control] = controls(w)[i];
            SCOPED_TRACE(std::string(tx ? "transmitter view, " : "locator view, ") + name);
            kx::test::ShowActive(*w);
            ASSERT_TRUE(QTest::qWaitFor([w] { return w->Ready(); }, 30000));
            w->Option(ViewMode::Day)->setChecked(true); // the calendar takes the focus in the Day view
            ASSERT_TRUE(w->Calendar()->isEnabled());
            control->setFocus();
            ASSERT_EQ(QApplication::focusWidget(), control);
            const int shown = mainShown;
            QTest::keyClick(control, Qt::Key_Escape);
            EXPECT_EQ(mainShown, shown + 1);
            EXPECT_TRUE(QTest::qWaitFor([&] { return view.isNull(); }, 5000));
            delete view.data();
        }
    }
}

// In the Day view, Enter or Space on a day of the calendar lists that day as a click does, and the
// calendar and its grid of days (what has the focus) are named for what they do.
TEST_F(ViewWindowTest, DaysAreListedFromTheKeyboard)
{
    const QString locator = Write("loc.kdf", kxtest::DataFileBytes("A,ERQ4,1", {Loc("010324", "080000"),
                                                                              Loc("020324", "080000"),
                                                                              Loc("030324", "080000"),
                                                                              Loc("040324", "080000")}));
    const QString transmitter = Write("tx.kdf", kxtest::DataFileBytes("T,B,EVN,2", {Tx("010324", "080000", '0'),
                                                                                    Tx("020324", "100000", '0'),
                                                                                    Tx("030324", "100000", '0'),
                                                                                    Tx("040324", "100000", '0')}));
    for (const bool tx : {false, true}) {
        SCOPED_TRACE(tx ? "transmitter view" : "locator view");
        kx::frmViewBase* w = tx ? static_cast<kx::frmViewBase*>(Open<frmViewDataTx>(transmitter))
                                : Open<frmViewData>(locator);
        ASSERT_TRUE(w->Ready());
        auto* days = w->Calendar()->findChild<QAbstractItemView*>("qt_calendar_calendarview");
        ASSERT_NE(days, nullptr);
        EXPECT_EQ(w->Calendar()->focusProxy(), days);
        EXPECT_EQ(w->Calendar()->accessibleName(), "Day to show");
        EXPECT_EQ(days->accessibleName(), "Day to show");

        w->Option(ViewMode::Day)->setChecked(true);
        ASSERT_TRUE(w->Calendar()->isEnabled());
        ASSERT_EQ(w->ShownDay(), QDate(2024, 3, 1));
        // The arrow moves to the next day; the key then lists it.
        const struct {
            const char* name;
            Qt::Key key;
            Qt::KeyboardModifiers mods;
        } keys[] = {{"space", Qt::Key_Space, Qt::NoModifier},
                    {"return", Qt::Key_Return, Qt::NoModifier},
                    {"keypad enter", Qt::Key_Enter, Qt::KeypadModifier}};
        QDate day(2024, 3, 1);
        for (const auto& k : keys) {
            SCOPED_TRACE(k.name);
            QTest::keyClick(days, Qt::Key_Right);
            day = day.addDays(1);
            ASSERT_EQ(w->Calendar()->selectedDate(), day);
            EXPECT_EQ(w->ShownDay(), day.addDays(-1)); // moving to a day lists nothing yet
            QTest::keyClick(days, k.key, k.mods);
            EXPECT_EQ(w->ShownDay(), day);
            EXPECT_EQ(w->List()->model()->rowCount(), 1);
        }
        w->hide();
    }
}

// The main window's map and KML buttons wait off while a locator view reads its file, whatever the
// file read before allowed, and come on once a record with a position is read.
TEST_F(ViewWindowTest, MapButtonsWaitOffWhileTheFileIsRead)
{
    kx::gen::GenOptions o;
    o.records = 3000;
    auto* w = Make<frmViewData>(Generate("gps.kdf", o));
    windows.emplace_back(w);
    w->show();
    ASSERT_FALSE(w->Ready());
    ASSERT_FALSE(mapButtons.empty());
    EXPECT_FALSE(mapButtons.back());
    // Brought forward while it still reads: still off.
    w->RefreshMapButtons();
    EXPECT_FALSE(mapButtons.back());
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->Ready(); }, 30000));
    ASSERT_TRUE(w->Store()->AnyPosition());
    EXPECT_TRUE(mapButtons.back());
}

TEST_F(ViewWindowTest, HeaderClicksToggleEachColumn)
{
    kx::gen::GenOptions o;
    o.records = 5000;
    frmViewData* w = Open<frmViewData>(Generate("loc.kdf", o));
    QHeaderView* h = w->List()->horizontalHeader();
    ClickHeader(w->List(), 3); // "Sens %"
    EXPECT_EQ(w->Model()->SortColumn(), 3);
    EXPECT_EQ(h->sortIndicatorSection(), 3);
    EXPECT_EQ(h->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_LE(w->Model()->index(0, 3).data().toString().toInt(), w->Model()->index(4999, 3).data().toString().toInt());
    ClickHeader(w->List(), 3);
    EXPECT_EQ(h->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_GE(w->Model()->index(0, 3).data().toString().toInt(), w->Model()->index(4999, 3).data().toString().toInt());

    // The transmitter list shows its Date as sorted ascending from the start.
    o.kind = kx::gen::FileKind::Transmitter;
    frmViewDataTx* t = Open<frmViewDataTx>(Generate("tx.kdf", o));
    QHeaderView* th = t->List()->horizontalHeader();
    EXPECT_TRUE(th->isSortIndicatorShown());
    EXPECT_EQ(th->sortIndicatorSection(), 0);
    EXPECT_EQ(th->sortIndicatorOrder(), Qt::AscendingOrder);
    ClickHeader(t->List(), 0);
    EXPECT_EQ(th->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(t->Model()->RecordAt(0), 4999u);
    ClickHeader(t->List(), 5); // "Power"
    EXPECT_EQ(th->sortIndicatorSection(), 5);
    EXPECT_EQ(th->sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST_F(ViewWindowTest, SameMonthOfAnotherYearIsAMonthChange)
{
    const Lines records = {Loc("050313", "100000", '0'), Loc("050313", "100001", '0'), Loc("120314", "090000"),
                           Loc("150314", "090000")};
    frmViewData* w = Open<frmViewData>(Write("years.kdf", kxtest::DataFileBytes("A,ARQ2,1", records)));
    EXPECT_EQ(w->lblModeKeyGenLetter->text(), "G");
    EXPECT_EQ(w->lblModeKeyGenWord->text(), "Generator");
    QTest::mouseClick(w->Option(ViewMode::Day), Qt::LeftButton);
    EXPECT_EQ(w->ShownDay(), QDate(2014, 3, 12)); // the calendar starts on the last month
    w->Calendar()->setCurrentPage(2013, 3);
    EXPECT_EQ(w->ShownDay(), QDate(2013, 3, 5));
    EXPECT_EQ(w->Model()->rowCount(), 2);
    EXPECT_EQ(Labels(*w, {"lblPowerTotalHours", "lblPowerTotalMins", "lblPowerTotalSecs"}),
              (QStringList{"0 Hrs", "0 Mins", "2 Secs"}));
}

TEST_F(ViewWindowTest, ImpossibleDatesAndDisorderKeepTheCalendarRight)
{
    kx::gen::GenOptions o;
    o.records = 8000;
    o.outOfOrder = true;
    o.impossibleDates = 3;
    frmViewData* w = Open<frmViewData>(Generate("odd.kdf", o));
    const RecordStorePtr s = w->Store();
    EXPECT_EQ(w->Model()->rowCount(), 8000); // the records dated 31/02 are listed in All
    const std::vector<QDate> bold = kx::BoldDays(*w->Calendar());
    EXPECT_EQ(bold, s->Days());
    for (const QDate& d : bold) EXPECT_FALSE(d.month() == 3 && d.day() <= 3 && !s->HasRecordsOn(d));
    EXPECT_LE(w->Calendar()->minimumDate(), bold.front());
    EXPECT_GE(w->Calendar()->maximumDate(), bold.back());
}

TEST_F(ViewWindowTest, TransmitterViewAllDayAndPies)
{
    kx::gen::GenOptions o;
    o.kind = kx::gen::FileKind::Transmitter;
    o.records = 6000;
    o.start = QDateTime(QDate(2024, 2, 10), QTime(8, 0));
    frmViewDataTx* w = Open<frmViewDataTx>(Generate("tx.kdf", o));
    const RecordStorePtr store = w->Store();
    const QDate first = store->FirstDate();
    EXPECT_EQ(w->Model()->rowCount(), 6000);
    EXPECT_EQ(Labels(*w, {"lblUserTx", "lblModelTx", "lblSerialTx"}), (QStringList{"Survey Team", "EVN", "10012345"}));
    EXPECT_TRUE(w->windowTitle().startsWith("View Data - Showing:  10/02/24  -  "));
    EXPECT_EQ(std::pair(w->Calendar()->yearShown(), w->Calendar()->monthShown()), std::pair(2024, 2));
    EXPECT_EQ(w->Calendar()->selectedDate(), QDate(2024, 2, 1));
    EXPECT_EQ(first, QDate(2024, 2, 10));
    EXPECT_FALSE(w->Calendar()->isEnabled());
    EXPECT_EQ(kx::BoldDays(*w->Calendar()), store->Days());
    EXPECT_FALSE(mapButtons.empty());
    EXPECT_EQ(std::count(mapButtons.begin(), mapButtons.end(), true), 0);
    const kx::records::ModeTimes& t = w->Model()->Times();
    const auto hms = kx::records::SplitDuration(t.Total());
    EXPECT_EQ(Labels(*w, {"lblTotalHoursTx", "lblTotalMinsTx", "lblTotalSecsTx"}),
              (QStringList{" " + QString::number(hms.hours) + " Hrs", " " + QString::number(hms.mins) + " Mins",
                           " " + QString::number(hms.secs) + " Secs"}));

    // Month pie from All: the calendar's month, though the calendar is disabled.
    QTest::mouseClick(w->Pie(), Qt::LeftButton);
    ASSERT_EQ(pies.size(), 1u);
    EXPECT_EQ(pies[0].kind, "tx month");
    EXPECT_EQ(std::pair(pies[0].month, pies[0].year), std::pair(2, 2024));

    // Day: the first day with records of the shown month, selected.
    QTest::mouseClick(w->Option(ViewMode::Day), Qt::LeftButton);
    EXPECT_TRUE(w->Calendar()->isEnabled());
    EXPECT_EQ(w->ShownDay(), QDate(2024, 2, 10));
    EXPECT_EQ(w->Calendar()->selectedDate(), QDate(2024, 2, 10));
    EXPECT_EQ(w->Model()->rowCount(), int(store->DayRows(QDate(2024, 2, 10)).size()));
    // The next month: its first day with records; the calendar still reaches back.
    w->Calendar()->setCurrentPage(2024, 3);
    const QDate march = store->FirstDayInMonth(2024, 3);
    ASSERT_TRUE(march.isValid());
    EXPECT_EQ(w->ShownDay(), march);
    EXPECT_EQ(w->Calendar()->minimumDate(), QDate(2024, 2, 1));
    // Day pie: the day listed, four-digit year.
    QTest::mouseClick(w->Pie(), Qt::LeftButton);
    ASSERT_EQ(pies.size(), 2u);
    EXPECT_EQ(pies[1].kind, "tx day");
    EXPECT_EQ(pies[1].day, march);

    QTest::mouseClick(w->Option(ViewMode::All), Qt::LeftButton);
    EXPECT_EQ(w->Model()->rowCount(), 6000);
    EXPECT_FALSE(w->Calendar()->isEnabled());
    w->close();
    EXPECT_EQ(mainShown, 1);
}

// After the calendar's arrow turns the Day view to a month without records, the day pie asked for
// is of that month (it says there is no data), never of the month the calendar came from.
TEST_F(ViewWindowTest, TransmitterDayPieOfAMonthWithoutRecordsIsOfThatMonth)
{
    frmViewDataTx* w = Open<frmViewDataTx>(Write(
        "gap.kdf", kxtest::DataFileBytes("T,Bob,EVN,1", {Tx("300124", "100000", '2'), Tx("300124", "100010", '2'),
                                                         Tx("050224", "100000", '2'), Tx("030424", "100000", '2')})));
    QTest::mouseClick(w->Option(ViewMode::Day), Qt::LeftButton);
    ASSERT_EQ(w->ShownDay(), QDate(2024, 1, 30));
    auto* next = w->Calendar()->findChild<QToolButton*>("qt_calendar_nextmonth");
    ASSERT_TRUE(next);
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_EQ(w->ShownDay(), QDate(2024, 2, 5));
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_EQ(std::pair(w->Calendar()->yearShown(), w->Calendar()->monthShown()), std::pair(2024, 3));
    EXPECT_FALSE(w->ShownDay().isValid());
    QTest::mouseClick(w->Pie(), Qt::LeftButton);
    ASSERT_EQ(pies.size(), 1u);
    EXPECT_EQ(pies[0].kind, "tx day");
    EXPECT_EQ(std::pair(pies[0].day.year(), pies[0].day.month()), std::pair(2024, 3)) << pies[0].day.toString().toStdString();
}

TEST_F(ViewWindowTest, FilesWithoutRecordsShowNoData)
{
    frmViewData* loc = Open<frmViewData>(Write("none.kdf", kxtest::DataFileBytes("A,ERQ4,1", {"short", "x,y"})));
    EXPECT_FALSE(loc->List()->isVisible());
    EXPECT_TRUE(loc->lblNoData->isVisible());
    EXPECT_EQ(loc->lblNoData->text(), "No Data for this Selection");
    EXPECT_EQ(loc->windowTitle(), "View Data - Showing:    -  ");
    EXPECT_FALSE(loc->Option(ViewMode::Day)->isEnabled());
    EXPECT_FALSE(loc->Calendar()->isEnabled());
    EXPECT_TRUE(kx::BoldDays(*loc->Calendar()).empty());

    frmViewDataTx* tx = Open<frmViewDataTx>(Write("nonetx.kdf", kxtest::DataFileBytes("T,B,EVN,2", {"0101"})));
    EXPECT_TRUE(tx->lblNoData->isVisible());
    EXPECT_EQ(tx->windowTitle(), "View Data - Showing:    -  ");
    EXPECT_EQ(Named<QLabel>(*tx, "lblTotalSecsTx")->text(), " 0 Secs");
    EXPECT_TRUE(services.prompter.shown.empty());
}

TEST_F(ViewWindowTest, AFileThatCannotBeReadIsSaidSo)
{
    frmViewData* w = Open<frmViewData>(dir.path() + "/gone.kdf");
    ASSERT_EQ(services.prompter.shown.size(), 1u);
    EXPECT_TRUE(services.prompter.shown[0].text.startsWith("The data file could not be read."));
    EXPECT_TRUE(w->lblNoData->isVisible());
    EXPECT_FALSE(w->Store());
}

TEST_F(ViewWindowTest, ShowingAgainDoesNotRefill)
{
    frmViewDataTx* w = Open<frmViewDataTx>(
        Write("tx.kdf", kxtest::DataFileBytes("T,B,EVN,2", {Tx("010323", "080000", '0'), Tx("010323", "090000", 'F')})));
    int fills = 0;
    QObject::connect(w, &kx::frmViewBase::filled, w, [&] { ++fills; });
    w->hide();
    w->show();
    EXPECT_EQ(fills, 0);
    EXPECT_EQ(Labels(*w, {"lblConTotalHoursTx", "lblConTotalMinsTx", "lblContotalSecsTx"}),
              (QStringList{" 1 Hrs", " 0 Mins", " 0 Secs"})); // an hour carries into Hrs
}

TEST_F(ViewWindowTest, ALargeFileLoadsBesideTheWindow)
{
    kx::gen::GenOptions o;
    o.records = 300000;
    auto* w = Make<frmViewData>(Generate("big.kdf", o));
    windows.emplace_back(w);
    w->show();
    // show() returns at once: the file is read on another thread while the window waits busy.
    EXPECT_FALSE(w->Ready());
    EXPECT_FALSE(w->List()->isVisible());
    EXPECT_EQ(w->cursor().shape(), Qt::BusyCursor);
    EXPECT_FALSE(w->Option(ViewMode::Day)->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->Ready(); }, 60000));
    EXPECT_EQ(w->Model()->rowCount(), 300000);
    EXPECT_FALSE(w->prgLoad->isVisible());
    EXPECT_NE(w->cursor().shape(), Qt::BusyCursor);

    // A window closed while it reads its file just goes.
    QPointer<frmViewData> gone = Make<frmViewData>(dir.path() + "/big.kdf");
    gone->show();
    gone->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 5000) || !gone->isVisible());
    EXPECT_EQ(mainShown, 1);
    EXPECT_TRUE(services.prompter.shown.empty());
}

TEST_F(ViewWindowTest, RejectedLinesAreLoggedOncePerOpening)
{
    kx::App().LogFilePath = dir.path() + "/KXTLog.log";
    kx::gen::GenOptions o;
    o.records = 1000;
    o.invalidEvery = 100;
    frmViewData* w = Open<frmViewData>(Generate("bad.kdf", o));
    EXPECT_EQ(w->Model()->rowCount(), 1000);
    // Days, months and sorting read the snapshot: nothing more is logged.
    QTest::mouseClick(w->Option(ViewMode::Day), Qt::LeftButton);
    QTest::mouseClick(w->Option(ViewMode::All), Qt::LeftButton);
    ClickHeader(w->List(), 0);
    const QStringList lines = QString::fromUtf8(kx::test::ReadAll(kx::App().LogFilePath)).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << lines.join('|').toStdString();
    EXPECT_TRUE(lines[0].contains("10 lines of")) << lines[0].toStdString();
    kx::App().LogFilePath.clear();
}


// A listed transmitter record whose time is no time of day is told in the application log by the
// fill that lists it.
TEST_F(ViewWindowTest, TransmitterListLogsATimeThatIsNoTimeOfDay)
{
    kx::App().LogFilePath = dir.path() + "/KXTLog.log";
    frmViewDataTx* w = Open<frmViewDataTx>(Write("t.kdf", kxtest::DataFileBytes("T,B,EVN,2", {Tx("010324", "080000", '0', '4'),
                                                                                       Tx("010324", "246000", '2', '4'),
                                                                                       Tx("010324", "090000", 'F', '4')})));
    EXPECT_EQ(w->Model()->rowCount(), 3);
    const QStringList lines = QString::fromUtf8(kx::test::ReadAll(kx::App().LogFilePath)).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << lines.join('|').toStdString();
    EXPECT_TRUE(lines[0].endsWith("     13   Not a time of day: 24:60:00 in procedure 'decode_data' at line 1"))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("     13   Not a time of day: 24:60:00 in procedure 'decode_data' at line 2"))
        << lines[1].toStdString();
    kx::App().LogFilePath.clear();
}

} // namespace
