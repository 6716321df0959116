#pragma once
// What the locator and transmitter data views share: the record list beside a column of frames
// (the file's identity, usage times, the view filter with its calendar and pie picture), the
// "No Data for this Selection" label under the list, loading off the window's thread with
// progress, header-click sorting and the calendar marking.
#include "records/RecordStore.h"
#include "views/BackgroundLoad.h"
#include "views/RecordListModel.h"

#include <QDate>
#include <QGroupBox>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QCalendarWidget;
class QLabel;
class QProgressBar;
class QRadioButton;
class QTableView;

namespace kx {


// The small pie that opens the usage charts.
class PiePicture : public QWidget {
    Q_OBJECT
public:
    explicit PiePicture(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(48, 48); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// Hours, minutes and seconds labels of one usage row.
using UsageLabels = std::array<QLabel*, 3>;

class frmViewBase : public QWidget {
    Q_OBJECT
public:
    ~frmViewBase() override;

    // The data file on show.
    QString FilePath() const { return path_; }
    // True once the file is read and the first fill done.
    bool Ready() const { return ready_; }
    // Sets the main window's map and KML buttons for this window's file again (when the window
    // is brought forward after something else has set them).
    virtual void RefreshMapButtons() = 0;

    // The fixed picture at the top of the right column; the program puts its logo there.
    QWidget* Picture1 = nullptr;
    QLabel* lblNoData = nullptr;
    // Takes the list's place while a large file is read.
    QProgressBar* prgLoad = nullptr;

signals:
    // After every fill of the list (the first one included).
    void filled();
    // The window is closing (its close handler has run).
    void closing();

protected:
    frmViewBase(QWidget* owner, const QString& path, const QString& caption, QSize sizeTwips);

    // Puts the list and its no-data label on the left and the frames, top to bottom, on the right.
    void BuildFrame(QTableView* list, const std::vector<QWidget*>& rightColumn);
    QTableView* BuildList(RecordListModel* model, const std::vector<int>& widthsTwips);
    QGroupBox* BuildInfoFrame(QLabel*& user, QLabel*& model, QLabel*& serial);
    // One row per caption, the last one bold, each with right-aligned hours, minutes and seconds.
    QGroupBox* BuildUsageFrame(const QStringList& rows, std::vector<UsageLabels>& labels);
    // "All:" and "Day:" options, the calendar and the pie picture.
    QGroupBox* BuildFilterFrame(const QString& title, std::array<QRadioButton*, 2>& options,
                                QCalendarWidget*& calendar, PiePicture*& pie);

    // Shows the list when it has rows, else the label beneath it.
    void ShowListOrNoData(bool rows);
    // The click on a column header: sorts by that column, the direction kept per column.
    void SortListByColumn(QTableView* list, RecordListModel* model, int column);

    // Runs load on a thread of its own with progress in the list's place (and a busy cursor), then
    // done on the window's thread. Work still running when the window closes is abandoned.
    void StartLoad(BackgroundLoad::Work load, std::function<void()> done);
    // Reads the window's data file into a snapshot that way; done gets the store, or null (after
    // telling the user why) when the file could not be read. The count of rejected lines is
    // logged once, from the window's thread.
    void LoadStore(std::function<void(records::RecordStorePtr)> done);
    void SetReady() { ready_ = true; }

    // The window's close handler (CloseLocatorView, CloseTransmitterView).
    virtual void OnClose() = 0;
    void closeEvent(QCloseEvent* e) override;

    QString path_;
    QTableView* list_ = nullptr;

private:
    void FitColumns();

    BackgroundLoad* load_ = nullptr;
    std::vector<int> widths_;
    bool fitted_ = false;
    bool ready_ = false;
    bool closed_ = false;
};

// The calendar limited to the months from first to last with the given days bold; without
// records (first invalid) it is limited to nothing and stays disabled.
void MarkRecordDays(QCalendarWidget& calendar, QDate first, QDate last, const std::vector<QDate>& days);

// Sets a row of usage labels: hours, minutes and seconds with " Hrs", " Mins" and " Secs", as
// DurationText gives them, or with one leading blank before each number when asked.
void SetUsageLabels(const UsageLabels& labels, std::int64_t seconds, bool leadingBlank = false);

} // namespace kx
