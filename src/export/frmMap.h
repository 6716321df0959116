#pragma once
// "Kestrix Survey Mapping Tool": pick a day with positions on the calendar, pick one of its
// surveys, and see it drawn on the map page in the browser.
//
// The window keeps its month, day and surveys to itself. It works on a record store snapshot of
// the current data file, a data view's or one read as the data views read theirs: off the
// window's thread, with the same progress. Like the data views it keeps what it read: a file
// changed on disk is not read again; only another current file, or a data view's newer snapshot
// of it, is taken. A file that cannot be read is named in a message, and the window and the map
// script stay as they were.
#include "export/SurveyFinder.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>

namespace kx {

class BackgroundLoad;

class frmMap : public QWidget {
    Q_OBJECT
public:
    explicit frmMap(QWidget* parent = nullptr);

    // Shows the window, reads the current data file and then opens on the first month with
    // positions and draws its first survey. A snapshot of the current file that a data view holds
    // already is taken as it is instead of reading the file.
    void LoadSurveyMap(records::RecordStorePtr snapshot = {});
    // Another file may have become the current data file: reads it, taking a data view's snapshot
    // of it when given, and opens on its first month as LoadSurveyMap does. Nothing happens while
    // the window shows or reads the current file, unless a data view offers another snapshot of it.
    void FollowCurrentFile(records::RecordStorePtr snapshot = {});
    // Calendar limits and bold days from the positions of the file as read.
    void MarkSurveyDays();
    // The calendar shows another month: its first day with positions is drawn.
    void ChangeSurveyMonth(int year, int month);
    // A day was clicked: its surveys are listed and the first drawn.
    void SelectSurveyDay(const QDate& date);
    // An entry of the survey list was chosen.
    void ChooseSurvey(int entry);
    // Draws one survey of the shown day: labels and the map script.
    void GenerateMap(const Survey& survey);
    // Opens the map page in the browser.
    void ViewMap();

    // The map page and the script it loads, in the program's data folder.
    static QString MapPagePath();
    static QString MapTemplatePath();
    static QString MapScriptPath();

    QLabel* Label1;
    QLabel* lblModelSerial;
    QLabel* Label7;
    QLabel* Label3;
    QGroupBox* Frame1;
    QCalendarWidget* MonthView1;
    QGroupBox* fraSurveyTime;
    QComboBox* cboSurveyTime;
    QGroupBox* fraShowingFor;
    QLabel* lblSurveydate;
    QLabel* lblShowingFor;
    QLabel* Label2;
    QLabel* lblSurveyLength;
    QPushButton* lblViewMap;
    // Shown while a large data file is read.
    QProgressBar* prgLoad;

    const SurveyList& Surveys() const { return surveys_; }
    // The data file the window shows (read, or being read); empty before the first.
    QStringList FilePaths() const { return QStringList{path_, loadPath_}; }
    // True while the data file is being read; the calendar and the list wait meanwhile.
    bool Loading() const { return load_ != nullptr; }

private:
    // Runs `action` on the positions the window holds: at once when they are of the current data
    // file, else after reading it. While a reading runs, only the latest action waits for it.
    void WithIndex(std::function<void()> action);
    void StartLoad();
    void OpenOnFirstMonth();
    void FillSurveyList(const QDate& day);

    std::shared_ptr<const SurveyIndex> index_;
    records::RecordStorePtr store_;     // the snapshot index_ was built from
    QString path_;                      // the file it was read from
    QString loadPath_;                  // the file being read
    records::RecordStorePtr loadStore_; // the snapshot being taken, if any
    records::RecordStorePtr offered_;   // a data view's snapshot, for the next reading
    BackgroundLoad* load_ = nullptr;
    std::function<void()> pending_;
    int indexGeneration_ = 0;   // counts the readings of the file
    int markedGeneration_ = -1; // the reading the calendar shows
    SurveyList surveys_;
    int shownYear_ = 0;
    int shownMonth_ = 0;
};

} // namespace kx
