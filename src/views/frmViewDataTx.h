#pragma once
// The transmitter data view: the event records of a transmitter or signal generator data file as
// a list, with the file's identity, the time spent Connected, Induced and Null over what is
// listed, and a calendar with the days that have records in bold (the flow from the options and
// the calendar is frmViewBase's). Transmitter data carries no positions: the map buttons stay off.
#include "views/frmViewBase.h"

namespace kx {

class TxListModel;

class frmViewDataTx : public frmViewBase {
    Q_OBJECT
public:
    frmViewDataTx(QWidget* owner, const QString& dataFilePath);

    // Picture2: the day pie of the day listed (Day), the month pie of the calendar's month (All).
    void ShowTransmitterUsagePie();
    TxListModel* Model() const { return model_; }

signals:
    // The transmitter day pie (frmPieByDayModeTx) and month pie (frmPieTx) with this window's
    // snapshot; years with four digits.
    void dayPieRequested(kx::records::RecordStorePtr store, QDate day);
    void monthPieRequested(kx::records::RecordStorePtr store, int month, int year);

protected:
    // The first month with records.
    QDate CalendarStart() const override;
    // Only when some record has a date the calendar can show.
    bool DayCalendarEnabled() const override;
    void ShowUsage() override;

private:
    TxListModel* model_ = nullptr;
};

} // namespace kx
