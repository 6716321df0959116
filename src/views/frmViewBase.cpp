#include "views/frmViewBase.h"

#include "core/AppLog.h"
#include "platform/CalendarMarks.h"
#include "platform/Services.h"
#include "records/RecordText.h"
#include "views/RecordListModel.h"

#include <QCalendarWidget>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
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
} // namespace

// ---- pie picture -----------------------------------------------------------------------------

PiePicture::PiePicture(QWidget* parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setToolTip("Usage chart");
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
}

void PiePicture::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
}

// ---- window ----------------------------------------------------------------------------------

frmViewBase::frmViewBase(QWidget* owner, const QString& path, const QString& caption, QSize sizeTwips)
    : QWidget(owner, Qt::Window), path_(path)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    resize(Px(sizeTwips.width()), Px(sizeTwips.height()));
}

frmViewBase::~frmViewBase() = default;

void frmViewBase::BuildFrame(QTableView* list, const std::vector<QWidget*>& rightColumn)
{
    list_ = list;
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
    left->addWidget(list, 0, 0);
    prgLoad->setMinimumWidth(Px(4095));

    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    for (QWidget* w : rightColumn) right->addWidget(w);
    right->addStretch();
    auto* column = new QWidget(this);
    column->setLayout(right);
    right->setContentsMargins(0, 0, 0, 0);
    column->setFixedWidth(Px(4815));

    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(Px(120), Px(120), Px(120), Px(120));
    h->setSpacing(Px(225));
    h->addLayout(left, 1);
    h->addWidget(column);
}

QTableView* frmViewBase::BuildList(RecordListModel* model, const std::vector<int>& widthsTwips)
{
    // A table without row headers or grid, selecting whole rows: a report-style list. Unlike a
    // tree view it keeps nothing per row, so millions of rows cost nothing until they are shown.
    auto* list = new QTableView(this);
    list->setModel(model);
    list->setShowGrid(false);
    list->setWordWrap(false);
    list->setCornerButtonEnabled(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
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
    widths_ = widthsTwips;
    for (size_t c = 0; c < widthsTwips.size(); ++c) header->resizeSection(int(c), Px(widthsTwips[c]));
    connect(header, &QHeaderView::sectionClicked, this,
            [this, list, model](int column) { SortListByColumn(list, model, column); });
    return list;
}

void frmViewBase::FitColumns()
{
    // Once, on the first rows: each column at least as wide as its design width, wide enough for
    // its header and the texts on screen. The user's own widths are kept after that.
    if (fitted_ || !list_ || list_->model()->rowCount() == 0) return;
    fitted_ = true;
    QHeaderView* header = list_->horizontalHeader();
    header->setResizeContentsPrecision(200);
    for (int c = 0; c < list_->model()->columnCount(); ++c) {
        list_->resizeColumnToContents(c);
        const int design = c < int(widths_.size()) ? Px(widths_[size_t(c)]) : 0;
        // A long failure text may run on beyond the column rather than push the others away.
        header->resizeSection(c, std::max(std::min(header->sectionSize(c) + 8, kWidestFittedColumn), design));
    }
}

QGroupBox* frmViewBase::BuildInfoFrame(QLabel*& user, QLabel*& model, QLabel*& serial)
{
    auto* frame = new QGroupBox("Locator Information", this);
    auto* g = new QGridLayout(frame);
    user = new QLabel(frame);
    model = new QLabel(frame);
    serial = new QLabel(frame);
    const char* captions[] = {"User", "Model", "Serial No."};
    QLabel* values[] = {user, model, serial};
    for (int i = 0; i < 3; ++i) {
        g->addWidget(new QLabel(captions[i], frame), i, 0);
        values[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        g->addWidget(values[i], i, 1);
    }
    g->setColumnStretch(1, 1);
    g->setVerticalSpacing(2);
    return frame;
}

QGroupBox* frmViewBase::BuildUsageFrame(const QStringList& rows, std::vector<UsageLabels>& labels)
{
    auto* frame = new QGroupBox("Usage Time", this);
    auto* g = new QGridLayout(frame);
    g->setVerticalSpacing(2);
    labels.clear();
    for (int r = 0; r < rows.size(); ++r) {
        auto* caption = new QLabel(rows[r], frame);
        UsageLabels row{};
        for (int c = 0; c < 3; ++c) {
            row[size_t(c)] = new QLabel(frame);
            row[size_t(c)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            g->addWidget(row[size_t(c)], r, c + 1);
        }
        if (r == rows.size() - 1) {
            QFont bold = caption->font();
            bold.setBold(true);
            caption->setFont(bold);
            for (QLabel* l : row) l->setFont(bold);
        }
        g->addWidget(caption, r, 0);
        labels.push_back(row);
    }
    g->setColumnStretch(0, 1);
    return frame;
}

QGroupBox* frmViewBase::BuildFilterFrame(const QString& title, std::array<QRadioButton*, 2>& options,
                                         QCalendarWidget*& calendar, PiePicture*& pie)
{
    auto* frame = new QGroupBox(title, this);
    auto* g = new QGridLayout(frame);
    options[0] = new QRadioButton(frame);
    options[1] = new QRadioButton(frame);
    options[0]->setChecked(true);
    g->addWidget(new QLabel("All:", frame), 0, 0);
    g->addWidget(options[0], 0, 1);
    g->addWidget(new QLabel("Day:", frame), 1, 0);
    g->addWidget(options[1], 1, 1);
    pie = new PiePicture(frame);
    g->addWidget(pie, 2, 0, 1, 2, Qt::AlignLeft | Qt::AlignTop);
    calendar = new QCalendarWidget(frame);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setFixedSize(Px(2640) + 40, Px(2310) + 30);
    g->addWidget(calendar, 0, 2, 4, 1, Qt::AlignRight | Qt::AlignTop);
    g->setColumnStretch(2, 1);
    g->setRowStretch(3, 1);
    return frame;
}

void frmViewBase::ShowListOrNoData(bool rows)
{
    list_->setVisible(rows);
    lblNoData->setVisible(!rows);
    if (rows) FitColumns();
}

void frmViewBase::SortListByColumn(QTableView* list, RecordListModel* model, int column)
{
    if (!ready_) return;
    setCursor(Qt::WaitCursor);
    const Qt::SortOrder order = model->SortListByColumn(column);
    list->horizontalHeader()->setSortIndicatorShown(true);
    list->horizontalHeader()->setSortIndicator(column, order);
    unsetCursor();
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
        OnClose();
        emit closing();
    }
    e->accept();
}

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

void SetUsageLabels(const UsageLabels& labels, std::int64_t seconds, bool leadingBlank)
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

} // namespace kx
