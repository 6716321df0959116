#pragma once
// What the CSV and KML exports share: the request a command is given, their outcome, their
// progress callback, the task a command hands to the window, and the job that runs a task's work
// on a worker thread.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace kx {

// What an export command needs of the program's state; the assembly fills it in.
struct ExportRequest {
    QString dataFile;     // the current data file
    QString dataFileName; // its name as the program holds it: the export is named after it
    QString folder;       // where the save dialog opens (the CSV or KML folder)
    // Every file an open window shows (a data view left on an earlier file, its charts, the map):
    // the export is never written over one of them, nor over dataFile.
    QStringList openFiles;
};

struct ExportOutcome {
    bool ok = false;
    bool cancelled = false;
    QString error;         // why the export failed, for the user
    long long written = 0; // CSV rows, or KML position records
    long long skipped = 0; // record lines passed over as unreadable
};

// What the success message adds when record lines were left out; empty when none were.
QString SkippedLinesNote(long long skipped);

// Tells the user how an export of `kind` ("CSV", "KML") ended: nothing when cancelled, why it was
// not saved, or where it was saved with the note on skipped lines.
void TellExportOutcome(const ExportOutcome& outcome, const QString& kind, const QString& savedTo);

// Called now and then with 0 to 100; answering false stops the export (nothing is written).
using ExportProgress = std::function<bool(int percent)>;

// One export as a command prepares it on the window thread: `work` runs anywhere and touches no
// program-wide value or platform service; `report` tells the user the outcome, on the window thread.
struct ExportTask {
    QString caption; // what the progress shows, e.g. "Exporting CSV file..."
    QString target;  // the file to be written
    std::function<ExportOutcome(const ExportProgress&)> work;
    std::function<void(const ExportOutcome&)> report;
};

// Runs a task's work on a thread of its own. progressed and finished arrive on the thread that
// owns the job. Destroying a running job cancels it and waits for the thread.
class ExportJob : public QObject {
    Q_OBJECT
public:
    explicit ExportJob(std::function<ExportOutcome(const ExportProgress&)> work, QObject* parent = nullptr);
    ~ExportJob() override;

    void Start();
    void Cancel() { cancel_ = true; }
    bool Running() const { return thread_ && !done_; }
    const ExportOutcome& Outcome() const { return outcome_; }

signals:
    void progressed(int percent);
    void finished();

private:
    std::function<ExportOutcome(const ExportProgress&)> work_;
    std::unique_ptr<QThread> thread_;
    std::atomic<bool> cancel_{false};
    std::atomic<int> lastPercent_{-1};
    ExportOutcome outcome_;
    bool done_ = false;
};

} // namespace kx
