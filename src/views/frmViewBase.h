#pragma once
// What the locator and transmitter data views share: the record list beside a column of frames
// (the file's identity, usage times, the view filter with its calendar and pie picture), the
// "No Data for this Selection" label under the list, loading off the window's thread with
// progress, header-click sorting, the calendar marking, and the flow from the view options and
// the calendar to the list.
#include "core/BackgroundLoad.h"
#include "records/RecordStore.h"
#include "views/DaySelection.h"
#include "views/RecordListModel.h"

#include <QAbstractButton>
#include <QDate>
#include <QGroupBox>
#include <QWidget>

#include <array>
#include <functional>
#include <initializer_list>
#include <vector>

class QCalendarWidget;
class QLabel;
class QProgressBar;
class QRadioButton;
class QTableView;

namespace kx {

// The small pie that opens the usage charts. A button, so that Tab reaches it, Space and Enter
// open the charts as a click does, and accessibility tools see a named button they can press.
class PiePicture : public QAbstractButton {
    Q_OBJECT
public:
    explicit PiePicture(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(48, 48); }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
};

// The window and the flow both data views share. The file is read once, when the window is first
// shown, into a snapshot that the list, the calendar and the pies share. All lists every record;
// Day lists one day chosen on the calendar, and the first day with records of a month the
// calendar turns to. Each view gives the names of its controls, its usage rows, its own frames
// and its pies.
class frmViewBase : public QWidget {
    Q_OBJECT
public:
    ~frmViewBase() override;

    // The data file on show.
    QString FilePath() const { return path_; }
    // True once the file is read and the first fill done.
    bool Ready() const { return ready_; }
    records::RecordStorePtr Store() const { return model_->Store(); }
    bool DayMode() const { return mode_ == ViewMode::Day; }
    // The day the Day view lists; null in the All view or when nothing is listed.
    QDate ShownDay() const { return shown_.day; }

    // Says again whether the main window's map buttons suit this window's file (when the window
    // is brought forward after something else has set them).
    void RefreshMapButtons();

    // The controls every data view has, under each window's own names (its object names): the
    // list (lvwList, lvwListTx), the options (optView, optViewTx), the calendar (MonthView1,
    // MonthView1Tx) and the pie picture (picPieChartShow, Picture2).
    QTableView* List() const { return list_; }
    QRadioButton* Option(ViewMode mode) const { return options_[std::size_t(mode)]; }
    QCalendarWidget* Calendar() const { return calendar_; }
    PiePicture* Pie() const { return pie_; }
    // The fixed picture at the top of the right column; the program puts its logo there.
    QWidget* Picture1 = nullptr;
    QLabel* lblNoData = nullptr;
    // Takes the list's place while a large file is read.
    QProgressBar* prgLoad = nullptr;

signals:
    // After every fill of the list (the first one included).
    void filled();
    // The window is closing; the main window is shown again (CloseLocatorView,
    // CloseTransmitterView).
    void closing();
    // The main window's "View Map" (lblGPSPlotter) and "Export current as KML" (lblExportKML)
    // suit this window's file: a record carries a position.
    void mapAvailable(bool available);

protected:
    // Whether the data can carry positions: then the map buttons follow the file once it is read,
    // else they are off from the start.
    enum class Positions { FromFile, Never };
    frmViewBase(QWidget* owner, const QString& path, const QString& caption, QSize sizeTwips, Positions positions);

    // A row of "Usage Time": its caption and the names of its hours, minutes and seconds labels.
    struct UsageRow {
        const char* caption;
        std::array<const char*, 3> labels;
    };
    // Frame3: one row each, the last one bold, with right-aligned hours, minutes and seconds.
    void BuildUsageFrame(std::initializer_list<UsageRow> rows);
    // The names of the controls every data view has.
    struct ControlNames {
        const char* list;
        std::array<const char*, 3> identity; // the user, model and serial number labels
        const char* filterFrame;
        const char* options;
        const char* calendar;
        const char* pie;
    };
    // Builds the rest of the window around the list model, the usage frame built by then: the list
    // on the left with the no-data label beneath; on the right Picture1, Frame4, Frame3, the view's
    // own frames and the filter frame with its title. Everything waits disabled for the file.
    void BuildWindow(RecordListModel* model, const ControlNames& names, const std::vector<QWidget*>& ownFrames,
                     const QString& filterTitle);
    // Sets a usage row as SetUsageLabels does.
    void SetUsageRow(std::size_t row, std::int64_t seconds, bool leadingBlank = false);

    // What each view adds to the flow.
    // Shows what the file says beyond its identity labels (the locator's mode key).
    virtual void ShowFileDetails(const records::RecordStore&) {}
    // The date the calendar starts on once it is marked; null: its own date.
    virtual QDate CalendarStart() const = 0;
    // Whether the Day view enables the calendar.
    virtual bool DayCalendarEnabled() const = 0;
    // Sets the usage rows from the model's last fill.
    virtual void ShowUsage() = 0;

    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // Hours, minutes and seconds labels of one usage row.
    using UsageLabels = std::array<QLabel*, 3>;

    // The window's load step (OpenLocatorView, OpenTransmitterView): reads the file off the
    // window's thread, marks the calendar and lists every record. Runs when first shown.
    void OpenView();
    // Fills the list (FillLocatorList, decode_data): the rows, the usage rows, the caption, the
    // day selected on the calendar, and the list or "No Data for this Selection".
    void FillList(DaySelection selection);
    // The calendar's date click (ShowLocatorDay, ShowTransmitterDay); only the Day view lists the
    // clicked day.
    void ShowDay(const QDate& clicked);
    // The options' change (SelectLocatorViewMode, SelectTransmitterViewMode).
    void SelectViewMode(ViewMode mode);
    // The calendar moved to another page (ChangeLocatorViewMonth, ChangeTransmitterViewMonth): the
    // Day view lists that month's first day with records.
    void ChangeViewMonth(int year, int month);

    void BuildList(RecordListModel* model, const char* name);
    void BuildInfoFrame(const std::array<const char*, 3>& names);
    QGroupBox* BuildFilterFrame(const ControlNames& names, const QString& title);
    void LayOut(const std::vector<QWidget*>& rightColumn);
    // Shows the list when it has rows, else the label beneath it.
    void ShowListOrNoData(bool rows);
    // The click on a column header: sorts by that column, the direction kept per column.
    void SortListByColumn(int column);
    // Runs load on a thread of its own with progress in the list's place (and a busy cursor), then
    // done on the window's thread. Work still running when the window closes is abandoned.
    void StartLoad(BackgroundLoad::Work load, std::function<void()> done);
    // Reads the window's data file into a snapshot that way; done gets the store, or null (after
    // telling the user why) when the file could not be read. The count of rejected lines is
    // logged once, from the window's thread.
    void LoadStore(std::function<void(records::RecordStorePtr)> done);
    void Opened(records::RecordStorePtr store);
    void FitColumns();

    QString path_;
    Positions positions_;
    // The right column, top to bottom: Picture1, the file's identity ("Locator Information"), the
    // usage times, each view's own frames and the filter frame.
    QGroupBox* Frame4 = nullptr;
    QGroupBox* Frame3 = nullptr;
    RecordListModel* model_ = nullptr;
    QTableView* list_ = nullptr;
    std::array<QLabel*, 3> identity_{};
    std::vector<UsageLabels> usage_;
    std::array<QRadioButton*, 2> options_{};
    QCalendarWidget* calendar_ = nullptr;
    PiePicture* pie_ = nullptr;

    ViewMode mode_ = ViewMode::All;
    // ViewMonth: the calendar page last handled.
    int viewYear_ = 0, viewMonth_ = 0;
    FillSummary shown_;

    BackgroundLoad* load_ = nullptr;
    bool fitted_ = false;
    bool opened_ = false;
    bool ready_ = false;
    bool closed_ = false;
};

} // namespace kx
