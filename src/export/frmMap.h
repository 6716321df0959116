#pragma once
// "Kestrix Survey Mapping Tool": pick a day with positions on the calendar, pick one of its
// surveys, and see it drawn on the map page in the browser.
//
// The window keeps its month, day and surveys to itself; it reads the current data file through a
// position index that is rebuilt only when the file changes.
#include "export/SurveyFinder.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <memory>

namespace kx {

class frmMap : public QWidget {
    Q_OBJECT
public:
    explicit frmMap(QWidget* parent = nullptr);

    // Opens on the first month with positions and draws its first survey.
    void LoadSurveyMap();
    // Calendar limits and bold days from the positions of the file.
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

    const SurveyList& Surveys() const { return surveys_; }

private:
    // The index of the current data file, read again when the file has changed.
    const SurveyIndex& Index();
    void FillSurveyList(const QDate& day);

    std::shared_ptr<const SurveyIndex> index_;
    int indexGeneration_ = 0;   // counts the readings of the file
    int markedGeneration_ = -1; // the reading the calendar shows
    SurveyList surveys_;
    int shownYear_ = 0;
    int shownMonth_ = 0;
};

} // namespace kx
