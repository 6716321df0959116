#pragma once
// The transmitter data view: the event records of a transmitter or signal generator data file as
// a list, with the file's identity, the time spent Connected, Induced and Null over what is
// listed, and a calendar with the days that have records in bold. All lists every record; Day
// lists one day chosen on the calendar. The file is read once, when the window is first shown.
#include "views/DataViewHooks.h"
#include "views/frmViewBase.h"

#include <QDate>

class QCalendarWidget;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTableView;

namespace kx {

class TxListModel;

class frmViewDataTx : public frmViewBase {
    Q_OBJECT
public:
    frmViewDataTx(QWidget* owner, const QString& dataFilePath, DataViewHooks hooks);
    ~frmViewDataTx() override;

    // The window's load step: reads the file (off the window's thread), puts the calendar on the
    // first month with records, marks it and lists every record. Runs when first shown.
    void OpenTransmitterView();
    // Fills the list: Display_Day 0 every record; 33 the first day of the month (four-digit year)
    // that has records; 1 to 31 that day.
    void decode_data(int Display_Day, int Display_Month, int Display_Year);
    // The calendar's date click (the calendar is enabled in the Day view only).
    void ShowTransmitterDay(const QDate& clicked);
    // optViewTx(index): 0 All, 1 Day.
    void SelectTransmitterViewMode(int index);
    // The calendar moved to another page: the Day view lists that month's first day with records.
    void ChangeTransmitterViewMonth(int year, int month);
    // Picture2: the month pie of the calendar's month (All), the day pie of the day listed (Day).
    void ShowTransmitterUsagePie();

    records::RecordStorePtr Store() const { return store_; }
    TxListModel* Model() const { return model_; }
    bool DayMode() const { return dayMode_; }
    QDate ShownDay() const { return shown_.day; }

    QTableView* lvwListTx = nullptr;
    QGroupBox* Frame4 = nullptr;
    QLabel* lblUserTx = nullptr;
    QLabel* lblModelTx = nullptr;
    QLabel* lblSerialTx = nullptr;
    QGroupBox* Frame3 = nullptr;
    QLabel *lblConTotalHoursTx = nullptr, *lblConTotalMinsTx = nullptr, *lblContotalSecsTx = nullptr;
    QLabel *lblIndTotalHoursTx = nullptr, *lblIndTotalMinsTx = nullptr, *lblIndTotalSecsTx = nullptr;
    QLabel *lblIndNullTotalHoursTx = nullptr, *lblIndNullTotalMinsTx = nullptr, *lblIndNullTotalSecsTx = nullptr;
    QLabel *lblTotalHoursTx = nullptr, *lblTotalMinsTx = nullptr, *lblTotalSecsTx = nullptr;
    QGroupBox* Frame1 = nullptr;
    std::array<QRadioButton*, 2> optViewTx{};
    QCalendarWidget* MonthView1Tx = nullptr;
    PiePicture* Picture2 = nullptr;

    void RefreshMapButtons() override;

protected:
    void showEvent(QShowEvent* e) override;
    // CloseTransmitterView: the main window is shown again.
    void OnClose() override;

private:
    void Opened(records::RecordStorePtr store);

    DataViewHooks hooks_;
    TxListModel* model_ = nullptr;
    std::vector<UsageLabels> usage_;
    records::RecordStorePtr store_;
    bool opened_ = false;
    bool dayMode_ = false;
    int viewYear_ = 0, viewMonth_ = 0;
    FillSummary shown_;
};

} // namespace kx
