#pragma once
// The main window's exports: "Export current as CSV" and "Export current as KML". The commands
// (export/) are given the current data file and folders from the program's state, ask for the
// folder and prepare the work; it runs here on a worker thread with a progress window, so the
// main window stays responsive during a long export, and the outcome is told when it ends. One
// export at a time.
#include "export/CsvKmlJob.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QProgressDialog;

namespace kx {

class frmMain;

class MainExport : public QObject {
    Q_OBJECT
public:
    // openFiles: the files the program's open windows show, which no export may write over.
    MainExport(frmMain& window, std::function<QStringList()> openFiles);
    ~MainExport() override;

    void ExportCsv(); // lblExportCSV
    void ExportKml(); // lblExportKML
    bool Running() const { return job_ != nullptr; }
    QProgressDialog* Progress() const;

signals:
    // After the outcome has been told (tests wait for it).
    void exportEnded(const kx::ExportOutcome& outcome);

private:
    void Run(ExportTask task);
    void End();

    // The current data file as the main window holds it, the folder the dialog opens in, and the
    // files open windows show.
    ExportRequest Request(const QString& folder) const;

    frmMain& w_;
    std::function<QStringList()> openFiles_;
    std::unique_ptr<ExportJob> job_;
    QPointer<QProgressDialog> progress_;
    std::function<void(const ExportOutcome&)> report_;
};

} // namespace kx
