#pragma once
// The locator data view: the records of a locator data file as a list, with the file's identity,
// the usage time per mode of what is listed, a key of the mode letters, and a calendar with the
// days that have records in bold. All lists every record; Day lists one day chosen on the
// calendar. The file is read once, when the window is first shown, into a snapshot that the
// list, the calendar and the month pie share.
#include "views/DataViewHooks.h"
#include "views/frmViewBase.h"

#include <QDate>

class QCalendarWidget;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTableView;

namespace kx {

class LocatorListModel;

class frmViewData : public frmViewBase {
    Q_OBJECT
public:
    frmViewData(QWidget* owner, const QString& dataFilePath, DataViewHooks hooks);
    ~frmViewData() override;

    // The window's load step: reads the file (off the window's thread), marks the calendar and
    // lists every record. Runs when the window is first shown.
    void OpenLocatorView();
    // day 0: every record; 32: the first day of the month (four-digit year) that has records;
    // 1 to 31: that day.
    void FillLocatorList(int day, int month, int year);
    // The calendar's date click; only the Day view lists the clicked day.
    void ShowLocatorDay(const QDate& clicked);
    // optView(index): 0 All, 1 Day.
    void SelectLocatorViewMode(int index);
    // The calendar moved to another page: the Day view lists that month's first day with records.
    void ChangeLocatorViewMonth(int year, int month);
    // picPieChartShow: the month pie of the month listed in the Day view.
    void ShowLocatorUsagePie();

    records::RecordStorePtr Store() const { return store_; }
    LocatorListModel* Model() const { return model_; }
    bool DayMode() const { return dayMode_; }
    // The day the Day view lists; null in the All view or when nothing is listed.
    QDate ShownDay() const { return shown_.day; }

    QTableView* lvwList = nullptr;
    QGroupBox* Frame4 = nullptr;
    QLabel* lblUser = nullptr;
    QLabel* lblModel = nullptr;
    QLabel* lblSerialNo = nullptr;
    QGroupBox* Frame3 = nullptr;
    QLabel *lblAllScanTotalHours = nullptr, *lblAllScanTotalMins = nullptr, *lblAllScanTotalSecs = nullptr;
    QLabel *lblTransmitterTotalHours = nullptr, *lblTransmitterTotalMins = nullptr, *lblTransmitterTotalSecs = nullptr;
    QLabel *lblRadioTotalHours = nullptr, *lblRadioTotalMins = nullptr, *lblRadioTotalSecs = nullptr;
    QLabel *lblPowerTotalHours = nullptr, *lblPowerTotalMins = nullptr, *lblPowerTotalSecs = nullptr;
    QLabel *lblUsageTimeHours = nullptr, *lblUsageTimeMins = nullptr, *lblUsageTimeSecs = nullptr;
    QGroupBox* Frame2 = nullptr;
    QLabel* lblModeKeyGenLetter = nullptr;
    QLabel* lblModeKeyGenWord = nullptr;
    QGroupBox* frmViewFilter = nullptr;
    std::array<QRadioButton*, 2> optView{};
    QCalendarWidget* MonthView1 = nullptr;
    PiePicture* picPieChartShow = nullptr;

    void RefreshMapButtons() override;

protected:
    void showEvent(QShowEvent* e) override;
    // CloseLocatorView: the main window is shown again.
    void OnClose() override;

private:
    QGroupBox* BuildModeKey();
    void Opened(records::RecordStorePtr store);

    DataViewHooks hooks_;
    LocatorListModel* model_ = nullptr;
    std::vector<UsageLabels> usage_;
    records::RecordStorePtr store_;
    bool opened_ = false;
    bool dayMode_ = false;
    // ViewMonth: the calendar page last handled.
    int viewYear_ = 0, viewMonth_ = 0;
    FillSummary shown_;
};

} // namespace kx
