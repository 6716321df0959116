#pragma once
// The simulator's store of logged records: generated, or read from a data file.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

namespace kx::sim {

// n locator records of the full 57-character layout, one per second in sessions with gaps of
// hours between them, starting at start. Some sessions carry GPS positions, the others the
// all-zero position. The same seed gives the same records.
std::vector<QByteArray> GenerateLocatorRecords(int n, const QDateTime& start, quint32 seed = 1);

// n 16-character transmitter records (date and time, event code, status, data byte), in time
// order from start. The same seed gives the same records.
std::vector<QByteArray> GenerateTransmitterRecords(int n, const QDateTime& start, quint32 seed = 1);

// The records of a data file or of a plain list of lines: comment lines ("//"), the identity
// line (the only kind with commas) and empty lines are passed over; reading stops at the end
// mark (character 26). False with error set when the file cannot be read.
bool LoadRecordFile(const QString& path, std::vector<QByteArray>* records, QString* error);

// The date of a record (day, month, two-digit year of 20yy in its first six characters);
// invalid when they are not a date.
QDate RecordDate(const QByteArray& record);

} // namespace kx::sim
