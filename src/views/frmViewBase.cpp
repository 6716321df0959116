#include "views/frmViewBase.h"

#include "core/AppLog.h"
#include "core/StatusLine.h"
#include "platform/CalendarKeys.h"
#include "platform/CalendarMarks.h"
#include "platform/Services.h"
#include "platform/WindowLook.h"
#include "records/RecordText.h"
#include "views/RecordListModel.h"

#include <QCalendarWidget>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QKeyEvent>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace kx {

namespace {
// The window's sizes are given in twips; 15 to a pixel at the usual 96 dots per inch.
constexpr int Px(int twips) { return twips / 15; }
// A load shorter than this never shows its progress bar.
constexpr int kShowProgressAfterMs = 250;
const QColor kDarkGrey(64, 64, 64);
constexpr int kWidestFittedColumn = 200;

// The calendar limited to the months from first to last with the given days bold; without
// records (first invalid) it is limited to nothing and stays disabled.
void MarkRecordDays(QCalendarWidget& calendar, QDate first, QDate last, const std::vector<QDate>& days)
{
    if (!first.isValid() || !last.isValid()) {
        MarkBoldDays(calendar, {});
        calendar.setEnabled(false);
        return;
    }
    SetCalendarMonthRange(calendar, first, last);
    MarkBoldDays(calendar, days);
}

// Sets a row of usage labels: hours, minutes and seconds with " Hrs", " Mins" and " Secs", as
// DurationText gives them, or with one leading blank before each number when asked.
void SetUsageLabels(const std::array<QLabel*, 3>& labels, std::int64_t seconds, bool leadingBlank)
{
    if (!leadingBlank) {
        const QStringList pieces = records::DurationText(seconds).split(',');
        for (int i = 0; i < 3; ++i) labels[size_t(i)]->setText(pieces.value(i));
        return;
    }
    const records::HoursMinsSecs d = records::SplitDuration(seconds);
    const auto number = [](std::int64_t v) { return (v < 0 ? QString() : QString(" ")) + QString::number(v); };
    labels[0]->setText(number(d.hours) + " Hrs");
    labels[1]->setText(number(d.mins) + " Mins");
    labels[2]->setText(number(d.secs) + " Secs");
}

} // namespace

// ---- pie picture -----------------------------------------------------------------------------

PiePicture::PiePicture(QWidget* parent) : QAbstractButton(parent)
{
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setToolTip("Usage chart");
    setAccessibleName("Usage chart");
    setFocusPolicy(Qt::StrongFocus);
}

void PiePicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(4, 6, 40, 36);
    const QColor colours[] = {QColor(255, 142, 70), QColor(139, 186, 0), QColor(246, 189, 15), QColor(175, 216, 248)};
    const int spans[] = {120, 90, 80, 70};
    int start = 90;
    p.setPen(QPen(isEnabled() ? QColor(80, 80, 80) : QColor(170, 170, 170), 1));
    for (int i = 0; i < 4; ++i) {
        p.setBrush(isEnabled() ? colours[i] : QColor(220, 220, 220));
        // The first slice pulled out a little, as on the charts.
        const QRectF slice = i == 0 ? r.translated(-2, -2) : r;
        p.drawPie(slice, start * 16, spans[i] * 16);
        start += spans[i];
    }
    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void PiePicture::keyPressEvent(QKeyEvent* e)
{
    // Space is the button's own key; Enter opens the charts too.
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (enter && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

// ---- window ----------------------------------------------------------------------------------

frmViewBase::frmViewBase(QWidget* owner, const QString& path, const QString& caption, QSize sizeTwips,
                         Positions positions)
    : QWidget(owner, Qt::Window), path_(path), positions_(positions)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    resize(Px(sizeTwips.width()), Px(sizeTwips.height()));
    // Escape closes the view from whichever control has the focus, as it closes the program's
    // boxes and dialogs; a chart is a window of its own and keeps its Escape.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
}

frmViewBase::~frmViewBase() = default;

void frmViewBase::BuildWindow(RecordListModel* model, const ControlNames& names, const std::vector<QWidget*>& ownFrames,
                              const QString& filterTitle)
{
    BuildList(model, names.list);
    BuildInfoFrame(names.identity);
    Picture1 = new QWidget(this);
    Picture1->setFixedHeight(61);
    std::vector<QWidget*> right{Picture1, Frame4, Frame3};
    right.insert(right.end(), ownFrames.begin(), ownFrames.end());
    right.push_back(BuildFilterFrame(names, filterTitle));
    LayOut(right);

    // Nothing to choose or show until the file is read.
    calendar_->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{options_[0], options_[1], pie_}) w->setEnabled(false);
    ShowListOrNoData(false);
    lblNoData->hide();
}

void frmViewBase::LayOut(const std::vector<QWidget*>& rightColumn)
{
    lblNoData = new QLabel("No Data for this Selection", this);
    QFont big = lblNoData->font();
    big.setPointSize(18);
    lblNoData->setFont(big);
    QPalette grey = lblNoData->palette();
    grey.setColor(QPalette::WindowText, kDarkGrey);
    lblNoData->setPalette(grey);
    lblNoData->setAlignment(Qt::AlignCenter);

    prgLoad = new QProgressBar(this);
    prgLoad->setRange(0, 100);
    prgLoad->setFormat("Reading the data file... %p%");
    prgLoad->hide();

    // The label and the progress bar lie in the list's cell, seen when the list is hidden.
    auto* left = new QGridLayout;
    left->addWidget(lblNoData, 0, 0, Qt::AlignCenter);
    left->addWidget(prgLoad, 0, 0, Qt::AlignCenter);
    left->addWidget(list_, 0, 0);
    prgLoad->setMinimumWidth(Px(4095));

    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    for (QWidget* w : rightColumn) right->addWidget(w);
    right->addStretch();
    auto* column = new QWidget(this);
    column->setLayout(right);
    right->setContentsMargins(0, 0, 0, 0);
    column->setFixedWidth(Px(4815));

    // On a screen smaller than the window the window shrinks and its controls scroll.
    auto* h = new QHBoxLayout(ScrollingBody(*this));
    h->setContentsMargins(Px(120), Px(120), Px(120), Px(120));
    h->setSpacing(Px(225));
    h->addLayout(left, 1);
    h->addWidget(column);
}

void frmViewBase::BuildList(RecordListModel* model, const char* name)
{
    // A table without row headers or grid, selecting whole rows: a report-style list. Unlike a
    // tree view it keeps nothing per row, so millions of rows cost nothing until they are shown.
    model_ = model;
    auto* list = new QTableView(this);
    list_ = list;
    list->setObjectName(QString::fromLatin1(name));
    list->setModel(model);
    list->setShowGrid(false);
    list->setWordWrap(false);
    list->setCornerButtonEnabled(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Tab goes on to the view's other controls; the arrow keys move within the list.
    list->setTabKeyNavigation(false);
    list->setAccessibleName("Records");
    QHeaderView* rows = list->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(list->fontMetrics().height() + 4);
    QHeaderView* header = list->horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const std::vector<int> widths = model->ColumnWidthsTwips();
    for (size_t c = 0; c < widths.size(); ++c) header->resizeSection(int(c), Px(widths[c]));
    connect(header, &QHeaderView::sectionClicked, this, &frmViewBase::SortListByColumn);
}

void frmViewBase::FitColumns()
{
    // Once, on the first rows: each column at least as wide as its design width, wide enough for
    // its header and the texts on screen. The user's own widths are kept after that.
    if (fitted_ || !list_ || list_->model()->rowCount() == 0) return;
    fitted_ = true;
    QHeaderView* header = list_->horizontalHeader();
    header->setResizeContentsPrecision(200);
    const std::vector<int> widths = model_->ColumnWidthsTwips();
    for (int c = 0; c < list_->model()->columnCount(); ++c) {
        list_->resizeColumnToContents(c);
        const int design = c < int(widths.size()) ? Px(widths[size_t(c)]) : 0;
        // A long failure text may run on beyond the column rather than push the others away.
        header->resizeSection(c, std::max(std::min(header->sectionSize(c) + 8, kWidestFittedColumn), design));
    }
}

void frmViewBase::BuildInfoFrame(const std::array<const char*, 3>& names)
{
    Frame4 = new QGroupBox("Locator Information", this);
    Frame4->setObjectName("Frame4");
    auto* g = new QGridLayout(Frame4);
    const char* captions[] = {"User", "Model", "Serial No."};
    for (int i = 0; i < 3; ++i) {
        QLabel*& value = identity_[size_t(i)];
        value = new QLabel(Frame4);
        value->setObjectName(QString::fromLatin1(names[size_t(i)]));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        g->addWidget(new QLabel(captions[i], Frame4), i, 0);
        g->addWidget(value, i, 1);
    }
    g->setColumnStretch(1, 1);
    g->setVerticalSpacing(2);
}

void frmViewBase::BuildUsageFrame(std::initializer_list<UsageRow> rows)
{
    Frame3 = new QGroupBox("Usage Time", this);
    Frame3->setObjectName("Frame3");
    QGroupBox* frame = Frame3;
    auto* g = new QGridLayout(frame);
    g->setVerticalSpacing(2);
    usage_.clear();
    for (const UsageRow& spec : rows) {
        const int r = int(usage_.size());
        auto* caption = new QLabel(spec.caption, frame);
        UsageLabels row{};
        for (int c = 0; c < 3; ++c) {
            row[size_t(c)] = new QLabel(frame);
            row[size_t(c)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row[size_t(c)]->setObjectName(QString::fromLatin1(spec.labels[size_t(c)]));
            g->addWidget(row[size_t(c)], r, c + 1);
        }
        if (r == int(rows.size()) - 1) {
            QFont bold = caption->font();
            bold.setBold(true);
            caption->setFont(bold);
            for (QLabel* l : row) l->setFont(bold);
        }
        g->addWidget(caption, r, 0);
        usage_.push_back(row);
    }
    g->setColumnStretch(0, 1);
}

QGroupBox* frmViewBase::BuildFilterFrame(const ControlNames& names, const QString& title)
{
    auto* frame = new QGroupBox(title, this);
    frame->setObjectName(QString::fromLatin1(names.filterFrame));
    auto* g = new QGridLayout(frame);
    const char* captions[] = {"All:", "Day:"};
    const char* accessibleNames[] = {"All", "Day"};
    for (int i = 0; i < 2; ++i) {
        QRadioButton* option = options_[size_t(i)] = new QRadioButton(frame);
        option->setObjectName(QString::fromLatin1(names.options));
        // The caption stands in a label beside the button; without a name of its own a screen
        // reader would announce the frame's title for both.
        option->setAccessibleName(accessibleNames[i]);
        auto* caption = new QLabel(captions[i], frame);
        caption->setBuddy(option);
        g->addWidget(caption, i, 0);
        g->addWidget(option, i, 1);
    }
    options_[0]->setChecked(true);
    pie_ = new PiePicture(frame);
    pie_->setObjectName(QString::fromLatin1(names.pie));
    g->addWidget(pie_, 2, 0, 1, 2, Qt::AlignLeft | Qt::AlignTop);
    QCalendarWidget* calendar = calendar_ = new QCalendarWidget(frame);
    calendar->setObjectName(QString::fromLatin1(names.calendar));
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setFixedSize(Px(2640) + 40, Px(2310) + 30);
    // Enter or Space on a day lists it, as a click does.
    NameCalendar(*calendar, "Day to show");
    ClickDaysByKey(*calendar);
    g->addWidget(calendar, 0, 2, 4, 1, Qt::AlignRight | Qt::AlignTop);
    g->setColumnStretch(2, 1);
    g->setRowStretch(3, 1);

    // toggled, not clicked: the keyboard and accessibility tools switch the view as the mouse
    // does. The option that goes off says so too; only the one that comes on acts.
    for (ViewMode mode : {ViewMode::All, ViewMode::Day})
        connect(options_[size_t(mode)], &QRadioButton::toggled, this, [this, mode](bool on) {
            if (on) SelectViewMode(mode);
        });
    connect(calendar, &QCalendarWidget::clicked, this, &frmViewBase::ShowDay);
    connect(calendar, &QCalendarWidget::currentPageChanged, this, &frmViewBase::ChangeViewMonth);
    return frame;
}

void frmViewBase::RefreshMapButtons()
{
    // Data that can carry positions says so once it is read; until then the buttons wait off.
    emit mapAvailable(positions_ == Positions::FromFile && ready_ && model_->Store() && model_->Store()->AnyPosition());
}

void frmViewBase::SetUsageRow(std::size_t row, std::int64_t seconds, bool leadingBlank)
{
    SetUsageLabels(usage_[row], seconds, leadingBlank);
}

void frmViewBase::ShowListOrNoData(bool rows)
{
    list_->setVisible(rows);
    lblNoData->setVisible(!rows);
    if (rows) FitColumns();
}

void frmViewBase::SortListByColumn(int column)
{
    if (!ready_) return;
    setCursor(Qt::WaitCursor);
    const Qt::SortOrder order = model_->SortListByColumn(column);
    list_->horizontalHeader()->setSortIndicatorShown(true);
    list_->horizontalHeader()->setSortIndicator(column, order);
    unsetCursor();
}

// ---- the flow from the options and the calendar to the list ----------------------------------

void frmViewBase::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (opened_) return;
    opened_ = true;
    OpenView();
}

void frmViewBase::OpenView()
{
    mode_ = ViewMode::All;
    calendar_->setEnabled(false);
    RefreshMapButtons();
    LoadStore([this](records::RecordStorePtr store) { Opened(std::move(store)); });
}

void frmViewBase::Opened(records::RecordStorePtr store)
{
    model_->SetStore(store);
    if (store) {
        identity_[0]->setText(store->User());
        identity_[1]->setText(store->Model());
        identity_[2]->setText(store->SerialNo());
        ShowFileDetails(*store);
    }
    {
        const QSignalBlocker block(calendar_);
        // A file without dated records has a null first date, which leaves the calendar empty.
        if (store) MarkRecordDays(*calendar_, store->FirstDate(), store->LastDate(), store->Days());
        else MarkRecordDays(*calendar_, {}, {}, {});
        // Held within the months of the file.
        if (const QDate start = CalendarStart(); start.isValid()) calendar_->setSelectedDate(start);
        viewYear_ = calendar_->yearShown();
        viewMonth_ = calendar_->monthShown();
        options_[size_t(ViewMode::All)]->setChecked(true);
    }
    const bool any = store && !store->Empty();
    for (QWidget* w : std::initializer_list<QWidget*>{options_[0], options_[1], pie_}) w->setEnabled(any);
    calendar_->setEnabled(false);
    ready_ = true;
    FillList(DaySelection::All());
}

void frmViewBase::FillList(DaySelection selection)
{
    shown_ = model_->Fill(selection);
    RefreshMapButtons();
    setWindowTitle(ShowingCaption(shown_.firstDate, shown_.lastDate));
    ShowUsage();
    if (shown_.day.isValid()) {
        // The day listed is the day selected; it lies on the page shown, so no month change follows.
        const QSignalBlocker block(calendar_);
        calendar_->setSelectedDate(shown_.day);
        viewYear_ = calendar_->yearShown();
        viewMonth_ = calendar_->monthShown();
    }
    ShowListOrNoData(shown_.rows > 0);
    emit filled();
}

void frmViewBase::ShowDay(const QDate& clicked)
{
    if (mode_ != ViewMode::Day || !ready_ || !clicked.isValid()) return;
    FillList(DaySelection::Day(clicked));
}

void frmViewBase::SelectViewMode(ViewMode mode)
{
    if (!ready_) return;
    {
        const QSignalBlocker block0(options_[0]), block1(options_[1]);
        options_[size_t(mode)]->setChecked(true);
    }
    mode_ = mode;
    if (mode == ViewMode::Day) {
        FillList(DaySelection::FirstDayOf(calendar_->yearShown(), calendar_->monthShown()));
        calendar_->setEnabled(DayCalendarEnabled());
    } else {
        FillList(DaySelection::All());
        calendar_->setEnabled(false);
    }
}

void frmViewBase::ChangeViewMonth(int year, int month)
{
    if (year == viewYear_ && month == viewMonth_) return;
    viewYear_ = year;
    viewMonth_ = month;
    if (mode_ == ViewMode::Day && ready_) FillList(DaySelection::FirstDayOf(year, month));
}

void frmViewBase::StartLoad(BackgroundLoad::Work load, std::function<void()> done)
{
    delete load_;
    load_ = new BackgroundLoad(this);
    list_->hide();
    lblNoData->hide();
    setCursor(Qt::BusyCursor);
    connect(load_, &BackgroundLoad::progressed, prgLoad, &QProgressBar::setValue);
    QTimer::singleShot(kShowProgressAfterMs, prgLoad, [this] {
        if (load_ && load_->Running()) prgLoad->show();
    });
    connect(load_, &BackgroundLoad::finished, this, [this, done = std::move(done)] {
        prgLoad->hide();
        unsetCursor();
        load_->deleteLater();
        load_ = nullptr;
        if (!closed_) done();
    });
    load_->Start(std::move(load));
}

void frmViewBase::LoadStore(std::function<void(records::RecordStorePtr)> done)
{
    struct Outcome {
        records::LoadResult result;
        QStringList log;
    };
    auto out = std::make_shared<Outcome>();
    StartLoad(
        [path = path_, out](BackgroundLoad::Progress& progress) {
            records::LoadOptions options;
            options.progress = [&progress](qint64 done, qint64 total) {
                progress.percent.store(total > 0 ? int(done * 100 / total) : 0, std::memory_order_relaxed);
                return !progress.cancelled.load(std::memory_order_relaxed);
            };
            // The log is written from the window's thread once the load is over.
            options.log = [out](const QString& line) { out->log << line; };
            out->result = records::LoadRecordStore(path, options);
        },
        [this, out, done = std::move(done)] {
            for (const QString& line : out->log) WriteLog(line);
            // The status line that says the file was opened also says what of it was left out.
            const records::RecordStorePtr& store = out->result.store;
            const QString note = store ? records::LeftOutLinesNote(store->RejectedLines()) : QString();
            if (!note.isEmpty()) {
                const QString status = Status().Text();
                Status().SetText(status.isEmpty() ? note : status + (status.endsWith('.') ? " " : ". ") + note);
            }
            if (!out->result.store && !out->result.cancelled)
                Svc().prompter->Message("The data file could not be read.\r\n\r\n" + out->result.error,
                                        windowTitle(), Icon::Warning);
            done(out->result.store);
        });
}

void frmViewBase::closeEvent(QCloseEvent* e)
{
    if (!closed_) {
        closed_ = true;
        emit closing();
    }
    e->accept();
}

} // namespace kx
