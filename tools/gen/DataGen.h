#pragma once
// Generated .kdf data files for tests and benchmarks: a valid locator, transmitter or signal
// generator file of N records (from the simulator's record generator: sessions over several days
// and months, surveys with GPS positions), with optional awkward content.
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace kx::gen {

enum class FileKind { Locator, Transmitter, SignalGenerator };

struct GenOptions {
    FileKind kind = FileKind::Locator;
    int records = 1000;
    quint32 seed = 1;
    QDateTime start = QDateTime(QDate(2023, 3, 1), QTime(8, 0, 0));
    QString user = "Survey Team";
    QString model;  // empty: "ARQ4", "EVN" or "TKW" by kind
    QString serial = "10012345";
    bool awkwardUser = false;  // a user name with commas and quotes
    int comments = 0;          // "//" lines before the identity line
    int invalidEvery = 0;      // after every n-th record, a line that fails the record test
    bool outOfOrder = false;   // the last third of the records comes first in the file
    int impossibleDates = 0;   // this many records (spread out) dated 31/02
};

// The whole file: comments, identity line, records, end mark, CR LF line ends.
QByteArray GenerateDataFile(const GenOptions& options);

// The user name that awkwardUser puts in.
QString AwkwardUserName();

// Writes the file whole (QSaveFile); false with error set on failure.
bool WriteDataFile(const QString& path, const GenOptions& options, QString* error = nullptr);

} // namespace kx::gen
