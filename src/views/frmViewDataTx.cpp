#include "views/frmViewDataTx.h"

#include "platform/CalendarMarks.h"
#include "views/TxListModel.h"

#include <QCalendarWidget>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTableView>

namespace kx {

frmViewDataTx::frmViewDataTx(QWidget* owner, const QString& dataFilePath, DataViewHooks hooks)
    : frmViewBase(owner, dataFilePath, "View Transmitter/TKW Data", QSize(15855, 8415)), hooks_(std::move(hooks))
{
    setObjectName("frmViewDataTx");
    model_ = new TxListModel(this);
    lvwListTx = BuildList(model_, TxListModel::ColumnWidthsTwips());
    lvwListTx->setObjectName("lvwListTx");
    // The list starts in file order, shown as ascending by date.
    lvwListTx->horizontalHeader()->setSortIndicatorShown(true);
    lvwListTx->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);

    Picture1 = new QWidget(this);
    Picture1->setFixedHeight(61);
    Frame4 = BuildInfoFrame(lblUserTx, lblModelTx, lblSerialTx);
    Frame3 = BuildUsageFrame({"Connected", "Induced", "Null", "Total"}, usage_);
    std::tie(lblConTotalHoursTx, lblConTotalMinsTx, lblContotalSecsTx) = std::tuple(usage_[0][0], usage_[0][1], usage_[0][2]);
    std::tie(lblIndTotalHoursTx, lblIndTotalMinsTx, lblIndTotalSecsTx) = std::tuple(usage_[1][0], usage_[1][1], usage_[1][2]);
    std::tie(lblIndNullTotalHoursTx, lblIndNullTotalMinsTx, lblIndNullTotalSecsTx) =
        std::tuple(usage_[2][0], usage_[2][1], usage_[2][2]);
    std::tie(lblTotalHoursTx, lblTotalMinsTx, lblTotalSecsTx) = std::tuple(usage_[3][0], usage_[3][1], usage_[3][2]);
    Frame1 = BuildFilterFrame("View", optViewTx, MonthView1Tx, Picture2);
    BuildFrame(lvwListTx, {Picture1, Frame4, Frame3, Frame1});
    MonthView1Tx->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{optViewTx[0], optViewTx[1], Picture2}) w->setEnabled(false);
    ShowListOrNoData(false);
    lblNoData->hide();

    connect(optViewTx[0], &QRadioButton::clicked, this, [this] { SelectTransmitterViewMode(0); });
    connect(optViewTx[1], &QRadioButton::clicked, this, [this] { SelectTransmitterViewMode(1); });
    connect(MonthView1Tx, &QCalendarWidget::clicked, this, &frmViewDataTx::ShowTransmitterDay);
    connect(MonthView1Tx, &QCalendarWidget::activated, this, &frmViewDataTx::ShowTransmitterDay);
    connect(MonthView1Tx, &QCalendarWidget::currentPageChanged, this, &frmViewDataTx::ChangeTransmitterViewMonth);
    connect(Picture2, &PiePicture::clicked, this, &frmViewDataTx::ShowTransmitterUsagePie);
}

frmViewDataTx::~frmViewDataTx() = default;

void frmViewDataTx::showEvent(QShowEvent* e)
{
    frmViewBase::showEvent(e);
    if (!opened_) {
        opened_ = true;
        OpenTransmitterView();
    }
}

void frmViewDataTx::OpenTransmitterView()
{
    MonthView1Tx->setEnabled(false);
    RefreshMapButtons();
    LoadStore([this](records::RecordStorePtr store) { Opened(std::move(store)); });
}

void frmViewDataTx::Opened(records::RecordStorePtr store)
{
    store_ = std::move(store);
    model_->SetStore(store_);
    if (store_) {
        lblUserTx->setText(store_->User());
        lblModelTx->setText(store_->Model());
        lblSerialTx->setText(store_->SerialNo());
    }
    {
        // The calendar opens on the first month that has records.
        const QSignalBlocker block(MonthView1Tx);
        if (store_ && store_->HasDays()) {
            MarkRecordDays(*MonthView1Tx, store_->FirstDate(), store_->LastDate(), store_->Days());
            const QDate first = store_->FirstDate();
            MonthView1Tx->setSelectedDate(QDate(first.year(), first.month(), 1));
            MonthView1Tx->setCurrentPage(first.year(), first.month());
        } else {
            MarkRecordDays(*MonthView1Tx, {}, {}, {});
        }
        viewYear_ = MonthView1Tx->yearShown();
        viewMonth_ = MonthView1Tx->monthShown();
        optViewTx[0]->setChecked(true);
    }
    const bool any = store_ && !store_->Empty();
    for (QWidget* w : std::initializer_list<QWidget*>{optViewTx[0], optViewTx[1], Picture2}) w->setEnabled(any);
    SetReady();
    decode_data(0, 0, 0);
}

void frmViewDataTx::decode_data(int Display_Day, int Display_Month, int Display_Year)
{
    RefreshMapButtons();
    shown_ = model_->Fill(Display_Day, Display_Month, Display_Year);
    const records::ModeTimes& t = model_->Times();
    SetUsageLabels(usage_[0], t.connected, true);
    SetUsageLabels(usage_[1], t.induced, true);
    SetUsageLabels(usage_[2], t.null, true);
    SetUsageLabels(usage_[3], t.Total(), true);
    setWindowTitle(ShowingCaption(shown_.firstDate, shown_.lastDate));
    if (shown_.day.isValid()) {
        const QSignalBlocker block(MonthView1Tx);
        MonthView1Tx->setSelectedDate(shown_.day);
        viewYear_ = MonthView1Tx->yearShown();
        viewMonth_ = MonthView1Tx->monthShown();
    }
    ShowListOrNoData(shown_.rows > 0);
    emit filled();
}

void frmViewDataTx::ShowTransmitterDay(const QDate& clicked)
{
    if (!dayMode_ || !Ready() || !clicked.isValid()) return;
    decode_data(clicked.day(), clicked.month(), clicked.year());
}

void frmViewDataTx::SelectTransmitterViewMode(int index)
{
    if (!Ready()) return;
    {
        const QSignalBlocker block0(optViewTx[0]), block1(optViewTx[1]);
        optViewTx[size_t(index == 1)]->setChecked(true);
    }
    if (index == 0) {
        MonthView1Tx->setEnabled(false);
        dayMode_ = false;
        decode_data(0, 0, 0);
    } else {
        MonthView1Tx->setEnabled(store_ && store_->HasDays());
        dayMode_ = true;
        decode_data(33, MonthView1Tx->monthShown(), MonthView1Tx->yearShown());
    }
}

void frmViewDataTx::ChangeTransmitterViewMonth(int year, int month)
{
    if (year == viewYear_ && month == viewMonth_) return;
    viewYear_ = year;
    viewMonth_ = month;
    if (dayMode_ && Ready()) decode_data(33, month, year);
}

void frmViewDataTx::ShowTransmitterUsagePie()
{
    if (!Ready() || !store_) return;
    if (!dayMode_) {
        if (hooks_.showTransmitterMonthPie)
            hooks_.showTransmitterMonthPie(this, store_, MonthView1Tx->monthShown(), MonthView1Tx->yearShown());
        return;
    }
    // The day listed; on a month without records, the calendar's own date.
    const QDate day = shown_.day.isValid() ? shown_.day : MonthView1Tx->selectedDate();
    if (hooks_.showTransmitterDayPie) hooks_.showTransmitterDayPie(this, store_, day);
}

void frmViewDataTx::RefreshMapButtons()
{
    // Transmitter data carries no positions.
    if (hooks_.setMapButtons) hooks_.setMapButtons(false);
}

void frmViewDataTx::OnClose()
{
    if (hooks_.showMainWindow) hooks_.showMainWindow();
}

} // namespace kx
