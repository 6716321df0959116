/*
 * Runs the CSV and KML exports of the current data file from the main window's two buttons, one
 * export at a time. A click builds a request that names the open windows' files and asks for a
 * task. Run starts the task's work on an ExportJob, with a non-modal progress dialog and a busy
 * cursor. End runs on the job's finished signal: it restores the cursor, takes the outcome,
 * disposes of the job and dialog, then calls the task's report and emits exportEnded.
 */
#include "app/MainExport.h"

#include "app/frmMain.h"
#include "core/AppState.h"
#include "datafile/DataFile.h"
#include "export/CsvExport.h"
#include "export/KmlExport.h"
#include "platform/LabelButton.h"

#include <QGuiApplication>
#include <QProgressDialog>

namespace kx {

MainExport::MainExport(frmMain& window, std::function<QStringList()> openFiles)
    : w_(window), openFiles_(std::move(openFiles))
{
    connect(w_.lblExportCSV, &LabelButton::clicked, this, &MainExport::ExportCsv);
    connect(w_.lblExportKML, &LabelButton::clicked, this, &MainExport::ExportKml);
}

MainExport::~MainExport()
{
    // Leaving while an export runs: it is cancelled (nothing is written) and its thread ends first.
    if (job_) {
        // End never runs for a cancelled job torn down here, so the cursor set in Run is restored
        // here.
        job_->Cancel();
        job_.reset();
        QGuiApplication::restoreOverrideCursor();
    }
    delete progress_;
}

QProgressDialog* MainExport::Progress() const { return progress_; }

ExportRequest MainExport::Request(const QString& folder) const
{
    // Without an open-files callback the request lists no protected files.
    return ExportRequest{CurrentDataFilePath(), CurrentDataFileName(), folder,
                         openFiles_ ? openFiles_() : QStringList{}};
}

void MainExport::ExportCsv()
{
    // A click while an export runs only brings its dialog forward.
    if (Running()) return progress_->raise();
    // When no task comes back, nothing starts.
    if (auto task = ExportCurrentFileAsCsv(Request(App().CSVPath))) Run(std::move(*task));
}

void MainExport::ExportKml()
{
    if (Running()) return progress_->raise();
    if (auto task = ExportCurrentFileAsKml(Request(App().KMLPath))) Run(std::move(*task));
}

void MainExport::Run(ExportTask task)
{
    report_ = std::move(task.report);
    job_ = std::make_unique<ExportJob>(std::move(task.work));

    progress_ = new QProgressDialog(task.caption, QStringLiteral("Cancel"), 0, 100, &w_);
    progress_->setWindowTitle(QStringLiteral("Kestrix Toolkit"));
    progress_->setWindowModality(Qt::NonModal);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setMinimumDuration(500); // only a long export shows it
    progress_->setValue(0);
    // The dialog's Cancel button cancels the job.
    connect(progress_, &QProgressDialog::canceled, job_.get(), &ExportJob::Cancel);
    connect(job_.get(), &ExportJob::progressed, progress_, &QProgressDialog::setValue);
    connect(job_.get(), &ExportJob::finished, this, &MainExport::End);

    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    job_->Start();
}

void MainExport::End()
{
    QGuiApplication::restoreOverrideCursor();
    const ExportOutcome outcome = job_->Outcome();
    job_.release()->deleteLater(); // its finished signal is still being delivered
    if (progress_) progress_->deleteLater();
    progress_ = nullptr;
    // report_ is emptied before the report is called, so the member is free again when the report
    // runs.
    const auto report = std::move(report_);
    report_ = {};
    if (report) report(outcome);
    emit exportEnded(outcome);
}

} // namespace kx
