#pragma once
// What the four usage pie windows share: the dark window with the pie, the status text over it,
// the total usage time, the "Image" frame with Save Image and Open Image Folder, and Exit.
#include "charts/UsagePie.h"
#include "platform/PieChart.h"
#include "records/RecordStore.h"

#include <QCalendarWidget>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <functional>

namespace kx {

class frmUsageChart : public QWidget {
    Q_OBJECT
public:
    // kind: the file title kind of its images ("DA" or "DAY").
    frmUsageChart(records::RecordStorePtr store, const QString& kind, QWidget* owner);

    // Saves the chart as a JPEG image through a save dialog that starts in the images folder.
    void SaveChartImage();
    // The files the program's open windows show, which an image may not be saved over; a chart
    // opened from this one asks the same.
    void SetOpenFiles(std::function<QStringList()> openFiles) { openFiles_ = std::move(openFiles); }
    void OpenImageFolder();
    void CloseChartWindow();

    PieChart* Pie;
    QLabel* lblPieStatus;
    QLabel* Label4;
    QLabel* lblUsageTime;
    QGroupBox* Frame2;
    QPushButton* lblSaveAsImage;
    QPushButton* lblOpenImageFolder;
    QPushButton* lblExit;

protected:
    // Shows a pie, or its no-data text over a hidden chart (the time label then keeps its text).
    void Show(const charts::UsagePie& pie);
    // Which days with records a calendar shows bold: every one in its grid, or only those of the
    // month it shows.
    enum class BoldDaysIn { Grid, ShownMonth };
    // A calendar under the time label, limited to the months of the store's dates.
    QCalendarWidget* AddCalendar(const QString& name, BoldDaysIn bold);
    // The month a month chart shows when it is given none (month 0): the store's first, else the
    // current month by the program's clock.
    void OpeningMonth(int* year, int* month) const;
    // The day an image of a day chart names; null for month charts.
    QDate imageDay_;
    // The title for the save dialog; empty for the dialog's own.
    QString saveTitle_;

    records::RecordStorePtr store_;

private:
    QString kind_;
    std::function<QStringList()> openFiles_;
};

} // namespace kx
