#include "views/frmViewDataTx.h"

#include "views/TxListModel.h"
#include "platform/PlainText.h"

#include <QCalendarWidget>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

namespace kx {

frmViewDataTx::frmViewDataTx(QWidget* owner, const QString& dataFilePath)
    : frmViewBase(owner, dataFilePath, "View Transmitter/TKW Data", QSize(15855, 8415), Positions::Never)
{
    setObjectName("frmViewDataTx");
    model_ = new TxListModel(this);
    BuildUsageFrame({
        {"Connected", {"lblConTotalHoursTx", "lblConTotalMinsTx", "lblContotalSecsTx"}},
        {"Induced", {"lblIndTotalHoursTx", "lblIndTotalMinsTx", "lblIndTotalSecsTx"}},
        {"Null", {"lblIndNullTotalHoursTx", "lblIndNullTotalMinsTx", "lblIndNullTotalSecsTx"}},
        {"Total", {"lblTotalHoursTx", "lblTotalMinsTx", "lblTotalSecsTx"}},
    });
    BuildWindow(model_, {"lvwListTx", {"lblUserTx", "lblModelTx", "lblSerialTx"}, "Frame1", "optViewTx", "MonthView1Tx", "Picture2"},
                {}, "View");
    // The list starts in file order, shown as ascending by date.
    List()->horizontalHeader()->setSortIndicatorShown(true);
    List()->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    connect(Pie(), &PiePicture::clicked, this, &frmViewDataTx::ShowTransmitterUsagePie);
    ShowLabelsAsWritten(*this);
}

QDate frmViewDataTx::CalendarStart() const
{
    if (!Store() || !Store()->HasDays()) return {};
    const QDate first = Store()->FirstDate();
    return QDate(first.year(), first.month(), 1);
}

bool frmViewDataTx::DayCalendarEnabled() const { return Store() && Store()->HasDays(); }

void frmViewDataTx::ShowUsage()
{
    // This view shows a blank before each number.
    const records::ModeTimes& t = model_->Times();
    SetUsageRow(0, t.connected, true);
    SetUsageRow(1, t.induced, true);
    SetUsageRow(2, t.null, true);
    SetUsageRow(3, t.Total(), true);
}

void frmViewDataTx::ShowTransmitterUsagePie()
{
    if (!Ready() || !Store()) return;
    if (!DayMode()) {
        emit monthPieRequested(Store(), Calendar()->monthShown(), Calendar()->yearShown());
        return;
    }
    // The day listed; on a month without records, a day of the month the calendar shows (the
    // calendar keeps its date on the month it came from), whose pie says there is no data for it.
    QDate day = ShownDay();
    if (!day.isValid()) {
        const QCalendarWidget& c = *Calendar();
        day = c.selectedDate();
        if (day.year() != c.yearShown() || day.month() != c.monthShown()) {
            const QDate first(c.yearShown(), c.monthShown(), 1);
            day = first.addDays(std::min(day.isValid() ? day.day() : 1, first.daysInMonth()) - 1);
        }
    }
    emit dayPieRequested(Store(), day);
}

} // namespace kx
