/*
 * Runs an export's work on a worker thread and tells the user how it ended. Start creates the
 * thread once. The progress callback handed to the work posts each new percent to the job's own
 * thread as progressed, and answers false once Cancel or the destructor has asked to stop. When
 * the thread ends, done_ is set and finished is emitted; only then is Outcome complete. An
 * exception from the work becomes a failed outcome carrying its text.
 */
#include "export/CsvKmlJob.h"

#include "platform/Services.h"

#include <QDir>

#include <exception>

namespace kx {

QString SkippedLinesNote(long long skipped)
{
    // Zero or less adds nothing; 3 gives a blank line, then "3 record lines could not be read and
    // were left out."
    if (skipped <= 0) return {};
    return "\r\n\r\n" + QString::number(skipped) +
           (skipped == 1 ? QStringLiteral(" record line could not be read and was left out.")
                         : QStringLiteral(" record lines could not be read and were left out."));
}

void TellExportOutcome(const ExportOutcome& o, const QString& kind, const QString& savedTo)
{
    // A cancelled outcome shows no message at all, whatever ok says.
    if (o.cancelled) return;
    if (!o.ok) {
        Svc().prompter->Message("The " + kind + " file was not saved.\r\n" + o.error, {}, Icon::Warning);
        return;
    }
    Svc().prompter->Message(kind + " file succesfully saved to:\r\n" + QDir::toNativeSeparators(savedTo) +
                                SkippedLinesNote(o.skipped),
                            {}, Icon::Information);
}

ExportJob::ExportJob(std::function<ExportOutcome(const ExportProgress&)> work, QObject* parent)
    : QObject(parent), work_(std::move(work))
{
}

ExportJob::~ExportJob()
{
    if (thread_) {
        cancel_ = true;
        // This blocks until the work returns; the work sees the cancel only at its next progress
        // call.
        thread_->wait();
    }
}

void ExportJob::Start()
{
    // A second Start is ignored, so the work runs at most once per job.
    if (thread_) return;
    // The outcome is written by the worker and read here only after the thread has finished.
    thread_.reset(QThread::create([this] {
        const ExportProgress progress = [this](int percent) {
            // exchange posts only when the percent differs from the last one, so repeated calls
            // with the same value post nothing.
            if (lastPercent_.exchange(percent) != percent)
                QMetaObject::invokeMethod(this, [this, percent] { emit progressed(percent); }, Qt::QueuedConnection);
            return !cancel_.load();
        };
        try {
            outcome_ = work_(progress);
        } catch (const std::exception& e) {
            // The reset keeps a partly set ok or count from an earlier assignment out of the
            // failed outcome.
            outcome_ = {};
            outcome_.error = QString::fromLocal8Bit(e.what());
        } catch (...) {
            outcome_ = {};
            outcome_.error = QStringLiteral("unexpected failure");
        }
    }));
    connect(thread_.get(), &QThread::finished, this, [this] {
        // done_ is set before finished, so Running is already false in any finished handler.
        done_ = true;
        emit finished();
    });
    thread_->start();
}

} // namespace kx
