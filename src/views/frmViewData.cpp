/*
 * The locator data view: it builds four mode usage rows plus a bold total, a mode key frame and a
 * LocatorListModel, then hands them to frmViewBase::BuildWindow. The base class reads the file and
 * fills the list; this class answers its hooks. It rewords the key's Transmitter entry once the
 * file says whether the model is a generator, starts the calendar on today's date, enables the Day
 * calendar only for a store with records, and sets the usage rows from the model's last fill.
 */
#include "views/frmViewData.h"

#include "platform/Services.h"
#include "views/LocatorListModel.h"
#include "platform/PlainText.h"

#include <QGridLayout>
#include <QLabel>

namespace kx {

using records::LocatorMode;

frmViewData::frmViewData(QWidget* owner, const QString& dataFilePath)
    : frmViewBase(owner, dataFilePath, "View Data", QSize(15855, 8775), Positions::FromFile)
{
    setObjectName("frmViewData");
    // ShowUsage addresses these rows by index 0 to 4, so their order here must match it; the last
    // row, Total, is the one made bold.
    BuildUsageFrame({
        {"AllScan", {"lblAllScanTotalHours", "lblAllScanTotalMins", "lblAllScanTotalSecs"}},
        {"Transmitter", {"lblTransmitterTotalHours", "lblTransmitterTotalMins", "lblTransmitterTotalSecs"}},
        {"Radio", {"lblRadioTotalHours", "lblRadioTotalMins", "lblRadioTotalSecs"}},
        {"Power", {"lblPowerTotalHours", "lblPowerTotalMins", "lblPowerTotalSecs"}},
        {"Total", {"lblUsageTimeHours", "lblUsageTimeMins", "lblUsageTimeSecs"}},
    });
    Frame2 = BuildModeKey();
    model_ = new LocatorListModel(this);
    BuildWindow(model_,
                {"lvwList", {"lblUser", "lblModel", "lblSerialNo"}, "frmViewFilter", "optView", "MonthView1",
                 "picPieChartShow"},
                {Frame2}, "View Filter");
    connect(Pie(), &PiePicture::clicked, this, &frmViewData::ShowLocatorUsagePie);
    ShowLabelsAsWritten(*this);
}

QGroupBox* frmViewData::BuildModeKey()
{
    auto* frame = new QGroupBox("Mode Key", this);
    frame->setObjectName("Frame2");
    auto* g = new QGridLayout(frame);
    g->setVerticalSpacing(2);
    const LocatorMode modes[] = {LocatorMode::Power, LocatorMode::Radio, LocatorMode::Transmitter, LocatorMode::AllScan};
    for (int i = 0; i < 4; ++i) {
        // Every entry is first built with the non-generator letter and word; ShowFileDetails
        // rewrites the Transmitter entry after the file is read.
        auto* letter = new QLabel(records::ModeLetter(modes[i], false), frame);
        letter->setAlignment(Qt::AlignCenter);
        letter->setFixedSize(24, 18);
        letter->setStyleSheet(QString("background-color: rgb(64,64,64); color: %1; font-weight: bold;")
                                  .arg(QColor::fromRgb(records::ModeColour(modes[i])).name()));
        auto* word = new QLabel(records::ModeName(modes[i], false), frame);
        if (modes[i] == LocatorMode::Transmitter) {
            // Kept so ShowFileDetails can rewrite this entry; it dereferences them, so
            // BuildModeKey must run before any file is opened.
            lblModeKeyGenLetter = letter;
            lblModeKeyGenWord = word;
        }
        // Two modes per row: i = 2 (Transmitter) lands in row 1, letter in column 0 and word in
        // column 1.
        g->addWidget(letter, i / 2, (i % 2) * 2);
        g->addWidget(word, i / 2, (i % 2) * 2 + 1);
    }
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    return frame;
}

void frmViewData::ShowFileDetails(const records::RecordStore& store)
{
    const bool generator = store.GeneratorModel();
    lblModeKeyGenLetter->setText(records::ModeLetter(LocatorMode::Transmitter, generator));
    lblModeKeyGenWord->setText(records::ModeName(LocatorMode::Transmitter, generator));
}

QDate frmViewData::CalendarStart() const { return Svc().clock->Now().date(); }

bool frmViewData::DayCalendarEnabled() const { return Store() && !Store()->Empty(); }

void frmViewData::ShowUsage()
{
    const records::LocatorUsage& u = model_->Usage();
    SetUsageRow(0, u.seconds[int(LocatorMode::AllScan)]);
    SetUsageRow(1, u.seconds[int(LocatorMode::Transmitter)]);
    SetUsageRow(2, u.seconds[int(LocatorMode::Radio)]);
    SetUsageRow(3, u.seconds[int(LocatorMode::Power)]);
    SetUsageRow(4, u.Total());
}

void frmViewData::ShowLocatorUsagePie()
{
    if (!Ready() || !Store()) return;
    // Month and year stay 0 in the All view, or when the Day view lists no day.
    int month = 0, year = 0;
    if (DayMode() && ShownDay().isValid()) {
        month = ShownDay().month();
        year = ShownDay().year();
    }
    emit monthPieRequested(Store(), month, year);
}

} // namespace kx
