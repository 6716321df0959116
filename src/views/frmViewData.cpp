#include "views/frmViewData.h"

#include "platform/CalendarMarks.h"
#include "platform/Services.h"
#include "views/LocatorListModel.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTableView>

namespace kx {

using records::LocatorMode;

frmViewData::frmViewData(QWidget* owner, const QString& dataFilePath, DataViewHooks hooks)
    : frmViewBase(owner, dataFilePath, "View Data", QSize(15855, 8775)), hooks_(std::move(hooks))
{
    setObjectName("frmViewData");
    model_ = new LocatorListModel(this);
    lvwList = BuildList(model_, LocatorListModel::ColumnWidthsTwips());
    lvwList->setObjectName("lvwList");

    Picture1 = new QWidget(this);
    Picture1->setFixedHeight(61);
    Frame4 = BuildInfoFrame(lblUser, lblModel, lblSerialNo);
    Frame3 = BuildUsageFrame({"AllScan", "Transmitter", "Radio", "Power", "Total"}, usage_);
    std::tie(lblAllScanTotalHours, lblAllScanTotalMins, lblAllScanTotalSecs) =
        std::tuple(usage_[0][0], usage_[0][1], usage_[0][2]);
    std::tie(lblTransmitterTotalHours, lblTransmitterTotalMins, lblTransmitterTotalSecs) =
        std::tuple(usage_[1][0], usage_[1][1], usage_[1][2]);
    std::tie(lblRadioTotalHours, lblRadioTotalMins, lblRadioTotalSecs) =
        std::tuple(usage_[2][0], usage_[2][1], usage_[2][2]);
    std::tie(lblPowerTotalHours, lblPowerTotalMins, lblPowerTotalSecs) =
        std::tuple(usage_[3][0], usage_[3][1], usage_[3][2]);
    std::tie(lblUsageTimeHours, lblUsageTimeMins, lblUsageTimeSecs) =
        std::tuple(usage_[4][0], usage_[4][1], usage_[4][2]);
    Frame2 = BuildModeKey();
    frmViewFilter = BuildFilterFrame("View Filter", optView, MonthView1, picPieChartShow);
    BuildFrame(lvwList, {Picture1, Frame4, Frame3, Frame2, frmViewFilter});
    MonthView1->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{optView[0], optView[1], picPieChartShow}) w->setEnabled(false);
    ShowListOrNoData(false);
    lblNoData->hide();

    connect(optView[0], &QRadioButton::clicked, this, [this] { SelectLocatorViewMode(0); });
    connect(optView[1], &QRadioButton::clicked, this, [this] { SelectLocatorViewMode(1); });
    connect(MonthView1, &QCalendarWidget::clicked, this, &frmViewData::ShowLocatorDay);
    connect(MonthView1, &QCalendarWidget::activated, this, &frmViewData::ShowLocatorDay);
    connect(MonthView1, &QCalendarWidget::currentPageChanged, this, &frmViewData::ChangeLocatorViewMonth);
    connect(picPieChartShow, &PiePicture::clicked, this, &frmViewData::ShowLocatorUsagePie);
}

frmViewData::~frmViewData() = default;

QGroupBox* frmViewData::BuildModeKey()
{
    auto* frame = new QGroupBox("Mode Key", this);
    auto* g = new QGridLayout(frame);
    g->setVerticalSpacing(2);
    const LocatorMode modes[] = {LocatorMode::Power, LocatorMode::Radio, LocatorMode::Transmitter, LocatorMode::AllScan};
    for (int i = 0; i < 4; ++i) {
        auto* letter = new QLabel(records::ModeLetter(modes[i], false), frame);
        letter->setAlignment(Qt::AlignCenter);
        letter->setFixedSize(24, 18);
        letter->setStyleSheet(QString("background-color: rgb(64,64,64); color: %1; font-weight: bold;")
                                  .arg(QColor::fromRgb(records::ModeColour(modes[i])).name()));
        auto* word = new QLabel(records::ModeName(modes[i], false), frame);
        if (modes[i] == LocatorMode::Transmitter) {
            lblModeKeyGenLetter = letter;
            lblModeKeyGenWord = word;
        }
        g->addWidget(letter, i / 2, (i % 2) * 2);
        g->addWidget(word, i / 2, (i % 2) * 2 + 1);
    }
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    return frame;
}

void frmViewData::showEvent(QShowEvent* e)
{
    frmViewBase::showEvent(e);
    if (!opened_) {
        opened_ = true;
        OpenLocatorView();
    }
}

void frmViewData::OpenLocatorView()
{
    dayMode_ = false;
    LoadStore([this](records::RecordStorePtr store) { Opened(std::move(store)); });
}

void frmViewData::Opened(records::RecordStorePtr store)
{
    store_ = std::move(store);
    model_->SetStore(store_);
    if (store_) {
        lblUser->setText(store_->User());
        lblModel->setText(store_->Model());
        lblSerialNo->setText(store_->SerialNo());
        const bool generator = store_->GeneratorModel();
        lblModeKeyGenLetter->setText(records::ModeLetter(LocatorMode::Transmitter, generator));
        lblModeKeyGenWord->setText(records::ModeName(LocatorMode::Transmitter, generator));
    }
    {
        // The calendar starts on today's date, held within the months of the file.
        const QSignalBlocker block(MonthView1);
        MonthView1->setSelectedDate(Svc().clock->Now().date());
        if (store_) MarkRecordDays(*MonthView1, store_->FirstDate(), store_->LastDate(), store_->Days());
        else MarkRecordDays(*MonthView1, {}, {}, {});
        viewYear_ = MonthView1->yearShown();
        viewMonth_ = MonthView1->monthShown();
        optView[0]->setChecked(true);
    }
    const bool any = store_ && !store_->Empty();
    for (QWidget* w : std::initializer_list<QWidget*>{optView[0], optView[1], picPieChartShow}) w->setEnabled(any);
    MonthView1->setEnabled(false);
    SetReady();
    FillLocatorList(0, 0, 0);
}

void frmViewData::FillLocatorList(int day, int month, int year)
{
    shown_ = model_->Fill(day, month, year);
    RefreshMapButtons();
    setWindowTitle(ShowingCaption(shown_.firstDate, shown_.lastDate));
    const records::LocatorUsage& u = model_->Usage();
    SetUsageLabels(usage_[0], u.seconds[int(LocatorMode::AllScan)]);
    SetUsageLabels(usage_[1], u.seconds[int(LocatorMode::Transmitter)]);
    SetUsageLabels(usage_[2], u.seconds[int(LocatorMode::Radio)]);
    SetUsageLabels(usage_[3], u.seconds[int(LocatorMode::Power)]);
    SetUsageLabels(usage_[4], u.Total());
    if (shown_.day.isValid()) {
        // The day listed is the day selected; it lies on the page shown, so no month change follows.
        const QSignalBlocker block(MonthView1);
        MonthView1->setSelectedDate(shown_.day);
        viewYear_ = MonthView1->yearShown();
        viewMonth_ = MonthView1->monthShown();
    }
    ShowListOrNoData(shown_.rows > 0);
    emit filled();
}

void frmViewData::ShowLocatorDay(const QDate& clicked)
{
    if (!dayMode_ || !Ready() || !clicked.isValid()) return;
    FillLocatorList(clicked.day(), clicked.month(), clicked.year());
}

void frmViewData::SelectLocatorViewMode(int index)
{
    if (!Ready()) return;
    {
        const QSignalBlocker block0(optView[0]), block1(optView[1]);
        optView[size_t(index == 1)]->setChecked(true);
    }
    if (index == 1) {
        dayMode_ = true;
        FillLocatorList(32, MonthView1->monthShown(), MonthView1->yearShown());
        MonthView1->setEnabled(store_ && !store_->Empty());
    } else {
        dayMode_ = false;
        FillLocatorList(0, 0, 0);
        MonthView1->setEnabled(false);
    }
}

void frmViewData::ChangeLocatorViewMonth(int year, int month)
{
    if (year == viewYear_ && month == viewMonth_) return;
    viewYear_ = year;
    viewMonth_ = month;
    if (dayMode_ && Ready()) FillLocatorList(32, month, year);
}

void frmViewData::ShowLocatorUsagePie()
{
    if (!Ready() || !store_ || !hooks_.showLocatorMonthPie) return;
    int month = 0, year = 0;
    if (dayMode_ && shown_.day.isValid()) {
        month = shown_.day.month();
        year = shown_.day.year();
    }
    hooks_.showLocatorMonthPie(this, store_, month, year);
}

void frmViewData::RefreshMapButtons()
{
    if (Ready() && hooks_.setMapButtons) hooks_.setMapButtons(store_ && store_->AnyPosition());
}

void frmViewData::OnClose()
{
    if (hooks_.showMainWindow) hooks_.showMainWindow();
}

} // namespace kx
