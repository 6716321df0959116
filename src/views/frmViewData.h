#pragma once
// The locator data view: the records of a locator data file as a list, with the file's identity,
// the usage time per mode of what is listed, a key of the mode letters, and a calendar with the
// days that have records in bold (the flow from the options and the calendar is frmViewBase's).
#include "views/frmViewBase.h"

class QGroupBox;
class QLabel;

namespace kx {

class LocatorListModel;

class frmViewData : public frmViewBase {
    Q_OBJECT
public:
    frmViewData(QWidget* owner, const QString& dataFilePath);

    LocatorListModel* Model() const { return model_; }
    // picPieChartShow: the month pie of the month listed in the Day view; from the All view month
    // 0, and the chart starts on the file's first month.
    void ShowLocatorUsagePie();

    // "Mode Key", with the letter and word of the Transmitter mode (G and Generator for a signal
    // generator model).
    QGroupBox* Frame2 = nullptr;
    QLabel *lblModeKeyGenLetter = nullptr, *lblModeKeyGenWord = nullptr;

signals:
    // The locator month pie (frmPieByMonthMode2) with this window's snapshot; year with four digits.
    void monthPieRequested(kx::records::RecordStorePtr store, int month, int year);

protected:
    void ShowFileDetails(const records::RecordStore& store) override;
    // Today, held within the months of the file.
    QDate CalendarStart() const override;
    // Whenever the file has records.
    bool DayCalendarEnabled() const override;
    void ShowUsage() override;

private:
    QGroupBox* BuildModeKey();

    LocatorListModel* model_ = nullptr;
};

} // namespace kx
