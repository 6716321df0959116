/*
 * Reads the current data file off the window's thread, or takes a data view's snapshot of it,
 * builds a SurveyIndex and lets the calendar, the survey list and the View Map button draw from
 * that index. Each user action goes through WithIndex: it runs at once when the index is of the
 * current file's path, else waits in pending_ while StartLoad reads. When a reading ends, index_,
 * store_ and path_ change together, indexGeneration_ grows so MarkSurveyDays marks the new days,
 * and the waiting action runs. Drawing a day is FillSurveyList and then GenerateMap of survey 0,
 * which writes the map script the page loads.
 */
#include "export/frmMap.h"

#include "core/AppState.h"
#include "core/BackgroundLoad.h"
#include "datafile/DataFile.h"
#include "export/MapScript.h"
#include "platform/CalendarKeys.h"
#include "platform/CalendarMarks.h"
#include "platform/Services.h"
#include "platform/WindowLook.h"
#include "platform/PlainText.h"

#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace kx {

namespace {

// A null date shows as "//".
QString DayText(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yy")) : QStringLiteral("//"); }

// A reading shorter than this never shows its progress bar.
constexpr int kShowProgressAfterMs = 250;

} // namespace

frmMap::frmMap(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("frmMap");
    setWindowTitle("Kestrix Survey Mapping Tool");
    setAttribute(Qt::WA_DeleteOnClose);
    QWidget* body = ScrollingStyledBody(*this, "mapBody",
                               "QWidget#mapBody, QGroupBox, QLabel { background: rgb(64,64,64); color: rgb(255,142,70); }"
                               "QGroupBox { border: 1px solid rgb(255,142,70); margin-top: 8px; padding-top: 6px; }"
                               "QGroupBox::title { subcontrol-origin: margin; left: 6px; }"
                               "QPushButton { background: rgb(64,64,64); color: rgb(255,142,70);"
                               "  border: 1px solid rgb(255,142,70); padding: 6px; }"
                               "QPushButton:disabled { color: grey; border-color: grey; }");
    resize(371, 571);

    auto* v = new QVBoxLayout(body);
    Label1 = new QLabel("GPS Plotter", this);
    Label1->setFont(QFont("Verdana", 16));
    lblModelSerial = new QLabel(this);
    Label7 = new QLabel("Choose a Survey", this);
    QFont heading("Sans Serif", 15);
    heading.setBold(true);
    Label7->setFont(heading);
    Label7->setAlignment(Qt::AlignCenter);
    Label3 = new QLabel("Surveys highlighted in bold.", this);
    Label3->setAlignment(Qt::AlignCenter);

    Frame1 = new QGroupBox("Click a BOLD date", this);
    auto* f1 = new QVBoxLayout(Frame1);
    MonthView1 = new QCalendarWidget(Frame1);
    MonthView1->setObjectName("MonthView1");
    MonthView1->setStyleSheet("background: white; color: black;");
    MonthView1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // A day is chosen from the keyboard as with the mouse, under a name of its own, not the frame's.
    NameCalendar(*MonthView1, "Survey day");
    ClickDaysByKey(*MonthView1);
    f1->addWidget(MonthView1);

    fraSurveyTime = new QGroupBox("Choose a survey", this);
    auto* f2 = new QVBoxLayout(fraSurveyTime);
    cboSurveyTime = new QComboBox(fraSurveyTime);
    cboSurveyTime->setPlaceholderText("Choose a start time");
    f2->addWidget(cboSurveyTime);

    fraShowingFor = new QGroupBox("Generating map for:", this);
    auto* f3 = new QVBoxLayout(fraShowingFor);
    lblSurveydate = new QLabel(fraShowingFor);
    lblShowingFor = new QLabel(fraShowingFor);
    Label2 = new QLabel("Length of survey:", fraShowingFor);
    lblSurveyLength = new QLabel(fraShowingFor);
    for (QLabel* l : {lblSurveydate, lblShowingFor, Label2, lblSurveyLength}) f3->addWidget(l);

    lblViewMap = new QPushButton("View Map", this);

    prgLoad = new QProgressBar(this);
    prgLoad->setRange(0, 100);
    prgLoad->setFormat("Reading the data file... %p%");
    prgLoad->hide();

    for (QWidget* w : std::initializer_list<QWidget*>{Label1, lblModelSerial, Label7, Label3, Frame1, fraSurveyTime,
                                                      fraShowingFor, prgLoad, lblViewMap})
        v->addWidget(w);
    v->addStretch();
    fraSurveyTime->hide();

    // Wherever the page is moved from code, these handlers are held off with QSignalBlocker, so
    // only the user's changes reach them.
    connect(MonthView1, &QCalendarWidget::currentPageChanged, this, &frmMap::ChangeSurveyMonth);
    connect(MonthView1, &QCalendarWidget::clicked, this, &frmMap::SelectSurveyDay);
    // activated is sent for the user's choice only, not for setCurrentIndex in FillSurveyList.
    connect(cboSurveyTime, &QComboBox::activated, this, &frmMap::ChooseSurvey);
    connect(lblViewMap, &QPushButton::clicked, this, &frmMap::ViewMap);
    ShowLabelsAsWritten(*this);
}

QString frmMap::MapPagePath() { return App().AppDataFolder + "/Map.html"; }
QString frmMap::MapTemplatePath() { return App().AppDataFolder + "/js/map.js"; }
QString frmMap::MapScriptPath() { return App().AppDataFolder + "/js/live.js"; }

void frmMap::WithIndex(std::function<void()> action)
{
    if (load_) {
        pending_ = std::move(action);
        return;
    }
    // What was read is kept: a file changed on disk since is not read again.
    if (index_ && path_ == CurrentDataFilePath()) {
        action();
        return;
    }
    pending_ = std::move(action);
    StartLoad();
}

void frmMap::StartLoad()
{
    loadPath_ = CurrentDataFilePath();
    // A data view's snapshot of this file is taken as it is, so the map shows what the view shows.
    records::RecordStorePtr snapshot = std::exchange(offered_, {});
    // Kept so FollowCurrentFile can tell whether it is offered the same snapshot again.
    loadStore_ = snapshot;
    load_ = new BackgroundLoad(this);
    Frame1->setEnabled(false);
    cboSurveyTime->setEnabled(false);
    setCursor(Qt::BusyCursor);
    connect(load_, &BackgroundLoad::progressed, prgLoad, &QProgressBar::setValue);
    // The bar shows only when the reading outlasts the delay; with prgLoad as context the call is
    // dropped if the bar is gone.
    QTimer::singleShot(kShowProgressAfterMs, prgLoad, [this] {
        if (load_ && load_->Running()) prgLoad->show();
    });
    struct Built {
        records::RecordStorePtr store;
        std::shared_ptr<const SurveyIndex> index;
        QString error; // why the file could not be read
    };
    // The worker fills Built and the finished handler reads it; the shared pointer keeps it alive
    // for both, whichever lets go last.
    auto built = std::make_shared<Built>();
    connect(load_, &BackgroundLoad::finished, this, [this, built] {
        prgLoad->hide();
        unsetCursor();
        Frame1->setEnabled(true);
        cboSurveyTime->setEnabled(true);
        // deleteLater, as the load is the sender of the signal being handled.
        load_->deleteLater();
        load_ = nullptr;
        loadStore_.reset();
        // No index after a cancel, a failed read or a stopped build; only a failed read leaves an
        // error, so only it gives a message.
        if (!built->index) {
            // Nothing to show instead: the window and the map script keep what they show.
            pending_ = {};
            if (!built->error.isEmpty())
                Svc().prompter->Message("The data file " + loadPath_ + " could not be read: " + built->error, {},
                                        Icon::Warning);
            return;
        }
        // The index, its snapshot and its path change together, so WithIndex and FollowCurrentFile
        // compare values of one reading.
        index_ = built->index;
        store_ = built->store;
        path_ = loadPath_;
        ++indexGeneration_;
        // pending_ is emptied before the action runs, so an action that calls WithIndex again can
        // leave a new one.
        if (auto action = std::exchange(pending_, {})) action();
    });
    // The worker gets the path, the snapshot and Built by value and touches no member of the
    // window.
    load_->Start([path = loadPath_, snapshot, built](BackgroundLoad::Progress& progress) {
        const auto going = [&progress] { return !progress.cancelled.load(std::memory_order_relaxed); };
        // Reading the file is most of the work; picking the positions out of it the rest.
        records::RecordStorePtr store = snapshot;
        if (!store) {
            records::LoadOptions options;
            options.useDefaultLog = false; // the data view of the file tells of its invalid lines
            options.progress = [&progress, going](qint64 done, qint64 total) {
                // Reading fills 0 to 90 percent: done 50 of total 200 gives 22.
                progress.percent.store(total > 0 ? int(done * 90 / total) : 0, std::memory_order_relaxed);
                return going();
            };
            const records::LoadResult read = records::LoadRecordStore(path, options);
            // A cancelled reading leaves no error, so no message follows.
            if (read.cancelled) return;
            if (!read.store) {
                built->error = read.error.isEmpty() ? QStringLiteral("it cannot be opened") : read.error;
                return;
            }
            store = read.store;
        }
        built->store = store;
        built->index = SurveyIndex::Build(store, [&progress, going](int percent) {
            // Picking the positions fills 90 to 100: the build's 50 gives 95.
            progress.percent.store(90 + percent / 10, std::memory_order_relaxed);
            return going();
        });
    });
}

void frmMap::LoadSurveyMap(records::RecordStorePtr snapshot)
{
    show();
    // If the index is of the current file already, WithIndex draws at once and the snapshot waits
    // in offered_ for the next reading.
    offered_ = std::move(snapshot);
    WithIndex([this] { OpenOnFirstMonth(); });
}

void frmMap::FollowCurrentFile(records::RecordStorePtr snapshot)
{
    const QString current = CurrentDataFilePath();
    // Shown or being read already; a data view's snapshot of the file is taken unless it is that.
    if (load_ && loadPath_ == current && (!snapshot || snapshot == loadStore_)) return;
    if (!load_ && index_ && path_ == current && (!snapshot || snapshot == store_)) return;
    // A reading of the file that was current before is abandoned.
    delete load_;
    load_ = nullptr;
    offered_ = std::move(snapshot);
    pending_ = [this] { OpenOnFirstMonth(); };
    StartLoad();
}

void frmMap::OpenOnFirstMonth()
{
    const QDate first = index_->FirstDate();
    // With no position at all the empty survey list and its empty survey are still drawn, so the
    // page shows no older survey.
    if (!first.isValid()) {
        MarkSurveyDays();
        FillSurveyList(QDate());
        GenerateMap(surveys_.surveys.front());
        return;
    }
    // Set before the page moves, so a later page change to this month draws nothing.
    shownYear_ = first.year();
    shownMonth_ = first.month();
    MarkSurveyDays();
    {
        // Showing the month is not a change of month to handle.
        const QSignalBlocker block(MonthView1);
        MonthView1->setSelectedDate(first);
        MonthView1->setCurrentPage(shownYear_, shownMonth_);
    }
    FillSurveyList(index_->FirstRecordOfMonth(shownYear_, shownMonth_));
    GenerateMap(surveys_.surveys.front());
}

void frmMap::MarkSurveyDays()
{
    if (!index_ || markedGeneration_ == indexGeneration_) return; // the days change only with the file
    markedGeneration_ = indexGeneration_;
    // Setting the month range can move the page, which must not count as a change of month.
    const QSignalBlocker block(MonthView1);
    const std::vector<QDate> days = index_->Days();
    MarkBoldDays(*MonthView1, days);
    if (!days.empty()) SetCalendarMonthRange(*MonthView1, days.front(), days.back());
}

void frmMap::ChangeSurveyMonth(int year, int month)
{
    // A page change to the month already shown draws nothing.
    if (year == shownYear_ && month == shownMonth_) return;
    WithIndex([this, year, month] {
        shownYear_ = year;
        shownMonth_ = month;
        MarkSurveyDays();
        // A month without positions gives a null date, which FillSurveyList lists as the empty
        // day.
        FillSurveyList(index_->FirstRecordOfMonth(year, month));
        GenerateMap(surveys_.surveys.front());
    });
}

void frmMap::SelectSurveyDay(const QDate& date)
{
    WithIndex([this, date] {
        shownYear_ = date.year();
        shownMonth_ = date.month();
        MarkSurveyDays();
        FillSurveyList(date);
        GenerateMap(surveys_.surveys.front());
    });
}

void frmMap::ChooseSurvey(int entry)
{
    // A negative entry or one with no text is ignored.
    if (entry < 0 || cboSurveyTime->itemText(entry).isEmpty()) return;
    const int k = cboSurveyTime->itemData(entry).toInt();
    if (k < 0 || k >= static_cast<int>(surveys_.surveys.size())) return;
    WithIndex([this, k] {
        if (k < static_cast<int>(surveys_.surveys.size())) GenerateMap(surveys_.surveys[static_cast<std::size_t>(k)]);
    });
}

void frmMap::FillSurveyList(const QDate& day)
{
    // A null date or a day without positions gives the single empty survey.
    surveys_ = FindSurveys(*index_, day);
    // Filling the list draws nothing: the caller draws survey 0 once, with the new day's labels.
    const QSignalBlocker block(cboSurveyTime);
    cboSurveyTime->clear();
    for (std::size_t k = 0; k < surveys_.surveys.size(); ++k)
        cboSurveyTime->addItem(TimeText(surveys_.surveys[k].start), static_cast<int>(k));
    // With more than one survey the first is current; with one, none is, so the placeholder shows.
    cboSurveyTime->setCurrentIndex(surveys_.surveys.size() > 1 ? 0 : -1);
    lblSurveydate->setText(DayText(day));
    const Survey& s0 = surveys_.surveys.front();
    // Survey 0's times, the survey the caller draws next.
    lblShowingFor->setText("Start: " + TimeText(s0.start) + "  End: " + TimeText(s0.end));
    fraShowingFor->show();
    fraSurveyTime->show();
}

void frmMap::GenerateMap(const Survey& survey)
{
    if (!index_) return;
    const SurveyIndex& index = *index_;
    lblModelSerial->setText("Model: " + index.model + "    Serial: " + index.serialNo);
    // A file without any position says so rather than showing an empty survey's times.
    lblShowingFor->setText(index.Empty() ? QStringLiteral("No positions in this data file.")
                                         : "Start: " + TimeText(survey.start) + "  End: " + TimeText(survey.end));
    lblSurveyLength->setText(SurveyLengthText(survey));
    // A day without positions writes an empty survey, so the page never shows an older one.
    const std::vector<PositionRecord> points =
        surveys_.empty ? std::vector<PositionRecord>{} : SurveyPoints(index, surveys_.day, survey);
    QString error;
    if (!WriteMapScript(MapTemplatePath(), MapScriptPath(), points, &error)) {
        // With the script not written, the button cannot open a page whose script is of another
        // survey.
        lblViewMap->setEnabled(false);
        Svc().prompter->Message(error, {}, Icon::Warning);
        return;
    }
    lblViewMap->setEnabled(true);
}

void frmMap::ViewMap()
{
    // The page loads the script the last successful GenerateMap wrote.
    OpenWithDesktop(MapPagePath());
}

} // namespace kx
