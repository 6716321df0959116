/*
 * Builds the dark chart window that the four usage pie windows share and does their common work:
 * showing a pie or its no-data text, putting a bold-day calendar into the bottom row, choosing an
 * opening month, and saving the drawn chart as a JPEG named after the device and the day.
 * Subclasses construct it, may call AddCalendar, which needs the bottom row made here, and then
 * call Show. The store, kind_ and imageDay_ together decide the saved file's name.
 */
#include "charts/frmUsageChart.h"

#include "core/AppState.h"
#include "datafile/FileTitle.h"
#include "platform/CalendarKeys.h"
#include "platform/CalendarMarks.h"
#include "platform/Services.h"
#include "platform/WindowLook.h"
#include "platform/PlainText.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace kx {

frmUsageChart::frmUsageChart(records::RecordStorePtr store, const QString& kind, QWidget* owner)
    : QWidget(owner, Qt::Window), store_(std::move(store)), kind_(kind)
{
    // Closed windows are deleted, which is what clears the QPointer a month chart keeps to its day
    // chart.
    setAttribute(Qt::WA_DeleteOnClose);
    // A day chart opened from a month chart guards the same files.
    if (const auto* chart = qobject_cast<const frmUsageChart*>(owner)) openFiles_ = chart->openFiles_;
    QWidget* body = StyledBody(*this, "chartBody",
                               "QWidget#chartBody { background: rgb(64,64,64); }"
                               "QLabel, QGroupBox { color: rgb(224,224,224); }"
                               "QGroupBox { border: 1px solid rgb(224,224,224); margin-top: 8px; padding-top: 6px; }"
                               "QGroupBox::title { subcontrol-origin: margin; left: 6px; }"
                               "QPushButton { background: rgb(64,64,64); color: rgb(224,224,224);"
                               "  border: 1px solid rgb(224,224,224); padding: 4px 10px; }");
    resize(450, 566);

    Pie = new PieChart(body);
    Pie->setObjectName("Pie");
    Pie->setMinimumSize(417, 337);
    lblPieStatus = new QLabel(body);
    lblPieStatus->setObjectName("lblPieStatus");
    lblPieStatus->setAlignment(Qt::AlignCenter);
    lblPieStatus->setStyleSheet("color: white; font-size: 18pt;");
    Label4 = new QLabel("Total usage time for this period:", body);
    Label4->setObjectName("Label4");
    lblUsageTime = new QLabel(body);
    lblUsageTime->setObjectName("lblUsageTime");
    lblUsageTime->setStyleSheet("color: rgb(192,192,192);");
    Frame2 = new QGroupBox("Image", body);
    Frame2->setObjectName("Frame2");
    lblSaveAsImage = new QPushButton("Save Image", Frame2);
    lblSaveAsImage->setObjectName("lblSaveAsImage");
    lblOpenImageFolder = new QPushButton("Open Image Folder", Frame2);
    lblOpenImageFolder->setObjectName("lblOpenImageFolder");
    auto* f = new QVBoxLayout(Frame2);
    f->addWidget(lblSaveAsImage);
    f->addWidget(lblOpenImageFolder);
    lblExit = new QPushButton("Exit", body);
    lblExit->setObjectName("lblExit");

    auto* v = new QVBoxLayout(body);
    auto* pieArea = new QGridLayout;
    // The pie and the status label share cell 0,0, and Show hides one and shows the other, so only
    // one of them is visible at a time.
    pieArea->addWidget(Pie, 0, 0);
    pieArea->addWidget(lblPieStatus, 0, 0); // over the chart
    v->addLayout(pieArea, 1);
    auto* time = new QHBoxLayout;
    time->addStretch();
    time->addWidget(Label4);
    time->addWidget(lblUsageTime);
    time->addStretch();
    v->addLayout(time);
    auto* bottom = new QHBoxLayout;
    // AddCalendar later finds this row by this name and puts the calendar at its left.
    bottom->setObjectName("bottom");
    bottom->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(Frame2);
    right->addWidget(lblExit, 0, Qt::AlignRight);
    bottom->addLayout(right);
    v->addLayout(bottom);

    connect(lblSaveAsImage, &QPushButton::clicked, this, &frmUsageChart::SaveChartImage);
    connect(lblOpenImageFolder, &QPushButton::clicked, this, &frmUsageChart::OpenImageFolder);
    connect(lblExit, &QPushButton::clicked, this, &frmUsageChart::CloseChartWindow);
    ShowLabelsAsWritten(*this);
}

QCalendarWidget* frmUsageChart::AddCalendar(const QString& name, BoldDaysIn bold)
{
    auto* calendar = new QCalendarWidget(this);
    calendar->setObjectName(name);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setStyleSheet("background: white; color: black;");
    calendar->setMaximumSize(240, 200);
    // A day opens its own pie: from the keyboard as with the mouse.
    NameCalendar(*calendar, "Day to analyse");
    ClickDaysByKey(*calendar);
    // This relies on the constructor having named the row "bottom". Index 0 puts the calendar
    // before the stretch, to the left of the Image frame.
    auto* bottom = findChild<QHBoxLayout*>("bottom");
    bottom->insertWidget(0, calendar);
    // With no store, or a store with no dated days, the calendar has no month limits and no bold
    // days.
    if (store_ && store_->HasDays()) {
        SetCalendarMonthRange(*calendar, store_->FirstDate(), store_->LastDate());
        if (bold == BoldDaysIn::Grid) MarkBoldDays(*calendar, store_->Days()); // once: a month change needs nothing
        else MarkShownMonthDays(*calendar, store_->Days());
    }
    return calendar;
}

void frmUsageChart::OpeningMonth(int* year, int* month) const
{
    // A month from 1 to 12 is kept as given, with its year. A month of 0 with a store whose first
    // record falls in March gives month 3 and that record's year.
    if (*month >= 1 && *month <= 12) return;
    const QDate first = store_ ? store_->FirstDate() : QDate();
    // With no store or no valid first date, the current month by the program's clock is used.
    const QDate shown = first.isValid() ? first : Svc().clock->Now().date();
    *year = shown.year();
    *month = shown.month();
}

void frmUsageChart::Show(const charts::UsagePie& pie)
{
    // Nothing to save while no chart is drawn.
    lblSaveAsImage->setEnabled(!pie.noData);
    // The time label is not touched here, so the day windows clear it before they call Show.
    if (pie.noData) {
        lblPieStatus->setText(pie.noDataText);
        lblPieStatus->show();
        Pie->hide();
        return;
    }
    lblPieStatus->setText(QString());
    lblPieStatus->hide();
    Pie->show();
    Pie->SetData(pie.chart);
    lblUsageTime->setText(pie.usageTime);
}

void frmUsageChart::SaveChartImage()
{
    AppState& a = App();
    TitleDates dates;
    // Month charts leave imageDay_ null, so their file titles get empty date fields.
    if (imageDay_.isValid()) {
        // The name names the day this window shows, whatever was clicked since.
        dates.day = QString::number(imageDay_.day()).rightJustified(2, '0');
        dates.month = QString::number(imageDay_.month());
        dates.year = QString::number(imageDay_.year() % 100).rightJustified(2, '0');
    }
    const DeviceFields fields{store_ ? store_->Model() : QString(), store_ ? store_->SerialNo() : QString(),
                              store_ ? store_->User() : QString()};
    // With no store, the name is built as for a locator with empty device fields.
    const DeviceKind device = store_ ? store_->Header().kind : DeviceKind::Locator;
    const QString name = BuildFileTitle(kind_, device, fields, dates) + ".jpg";
    // The name may still gain ".jpg": the question about replacing is asked once, about the file
    // that is written. The image never replaces the data file it was drawn from, nor the current
    // one (a capture may have become current while this chart stays open).
    QStringList dataFiles{CurrentDataFilePath(), store_ ? store_->SourcePath() : QString()};
    if (openFiles_) dataFiles += openFiles_();
    const std::optional<QString> target = AskSaveTarget(
        saveTitle_, a.ImagesPath, name, "jpg (*.jpg)", "Save Image", dataFiles, [](const QString& chosen) {
            return QFileInfo(chosen).suffix().isEmpty() ? chosen + ".jpg" : chosen;
        });
    // A cancelled dialog returns no target, and nothing is written.
    if (!target) return;
    const QString& path = *target;
    QString error;
    // On failure the chart's error text is shown in a warning box; nothing is logged.
    if (!Pie->SaveToFile(path, &error))
        Svc().prompter->Message("The image could not be saved as " + path + ":\n" + error, "Save Image", Icon::Warning);
}

void frmUsageChart::OpenImageFolder()
{
    // Opens the configured images folder, the same one the save dialog starts in.
    OpenWithDesktop(App().ImagesPath);
}

// Through WA_DeleteOnClose, closing also deletes the window.
void frmUsageChart::CloseChartWindow() { close(); }

} // namespace kx
