#pragma once
// The record store: a parsed, read-only snapshot of one data file, built in one pass and shared
// (std::shared_ptr<const RecordStore>) by a data view, its charts and the survey map.
//
// It reads the file's bytes into its own memory once (never mapping them, so a file changed or
// truncated underneath changes nothing here) and keeps, per valid record line, a 16-byte entry
// (where the line lies, its day and time, its mode or event code, whether it carries a position),
// plus an index of the records by day. The identity line is read with the data file container's
// parser, so a comma in the user name shifts nothing. Lines that hold something and fail the
// record test of the file's kind are counted (RejectedLines) and logged once per load. There is no record cap.
//
// Dates: a record whose date is not real (31/02) belongs to no day and no month; it is still a
// record (listed in the All view, sorted first by date).
//
// Loading may run on a worker thread: LoadRecordStore takes a progress callback that can cancel.
#include "core/BigMemory.h"
#include "datafile/DataFile.h"
#include "records/LocatorRecord.h"
#include "records/TxRecord.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace kx::records {

enum class RecordKind { Locator, Transmitter, SignalGenerator };

// The rows a view lists: every record of the store, or a list of record indices (in file order).
class RowSet {
public:
    RowSet() = default;
    static RowSet All(std::size_t count) { RowSet r; r.count_ = count; return r; }
    static RowSet Of(std::span<const std::uint32_t> indices) { RowSet r; r.indices_ = indices; r.count_ = indices.size(); r.all_ = false; return r; }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The record index of the k-th row.
    std::uint32_t operator[](std::size_t k) const { return all_ ? std::uint32_t(k) : indices_[k]; }

private:
    std::span<const std::uint32_t> indices_;
    std::size_t count_ = 0;
    bool all_ = true;
};

struct LoadOptions;
struct LoadResult;

class RecordStore {
public:
    // Compact per-record entry.
    struct Entry {
        std::uint64_t offset : 40; // start of the line in Bytes()
        std::uint64_t length : 8;  // line length, capped at 255 (columns beyond are never read)
        std::uint64_t code : 4;    // locator mode 0-3 (15: other), transmitter event code
        std::uint64_t hasPosition : 1;
        std::uint64_t spare : 11;
        std::int32_t dayNumber;   // days since 1 January 2000, -1 when the date is not real
        std::int32_t secondOfDay; // -1 when the time is not real
    };
    static_assert(sizeof(Entry) == 16);

    RecordKind Kind() const { return kind_; }
    bool IsLocator() const { return kind_ == RecordKind::Locator; }
    bool IsTransmitter() const { return kind_ != RecordKind::Locator; } // transmitter or signal generator
    const DataFileHeader& Header() const { return header_; }
    const QString& User() const { return header_.user; }
    const QString& Model() const { return header_.model; }
    const QString& SerialNo() const { return header_.serialNo; }
    bool GeneratorModel() const { return IsGeneratorModel(header_.model); } // "ARQ2"/"BRQ2": mode "2" is "G"

    std::size_t Count() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); } // "no data"
    std::size_t RejectedLines() const { return rejected_; }
    std::size_t UndatedRecords() const { return undated_; } // records whose date is not real
    std::size_t MemoryBytes() const; // everything held beyond the file's bytes

    QByteArrayView Bytes() const { return file_.View(); } // the whole file
    // The data file the records were read from (LoadRecordStore), as it was named; empty for bytes
    // handed in. What is made from the records never replaces it.
    const QString& SourcePath() const { return sourcePath_; }
    QByteArrayView Line(std::size_t i) const
    {
        const Entry& e = entries_[i];
        return QByteArrayView(file_.View().data() + e.offset, qsizetype(e.length));
    }
    const Entry& At(std::size_t i) const { return entries_[i]; }
    LocatorRecord Locator(std::size_t i) const { return DecodeLocatorRecord(Line(i)); }
    TxRecord Transmitter(std::size_t i) const { return DecodeTxRecord(Line(i)); }
    std::int64_t Stamp(std::size_t i) const; // seconds since 2000, -1 unless date and time are real

    // Positions (locator files).
    bool AnyPosition() const { return firstPosition_ >= 0; }
    std::int64_t FirstPositionRecord() const { return firstPosition_; } // -1 when none

    // Calendar: days that have records, in date order.
    bool HasDays() const { return !days_.empty(); }
    QDate FirstDate() const; // earliest record date; null when there is none
    QDate LastDate() const;  // latest record date
    std::vector<QDate> Days() const;
    std::vector<int> DaysInMonth(int year, int month) const; // day numbers 1-31, ascending
    QDate FirstDayInMonth(int year, int month) const;        // null when the month has no records
    bool HasRecordsOn(const QDate& day) const;

    // Rows to list: all records in file order, or those of one day or month (file order within).
    RowSet AllRows() const { return RowSet::All(entries_.size()); }
    RowSet DayRows(const QDate& day) const;
    RowSet MonthRows(int year, int month) const;

private:
    friend struct RecordStoreBuilder;
    friend LoadResult BuildRecordStore(QByteArray, const QString&, const LoadOptions&);
    friend LoadResult LoadRecordStore(const QString&, const LoadOptions&);
    struct Day {
        std::int32_t dayNumber;
        std::uint32_t begin, end; // range in byDate_
    };
    RowSet Range(std::size_t firstDay, std::size_t lastDay) const;

    RecordKind kind_ = RecordKind::Locator;
    DataFileHeader header_;
    FileBytes file_;
    QString sourcePath_;
    BigVector<Entry> entries_;
    BigVector<std::uint32_t> byDate_; // dated records ordered by day, file order within a day
    std::vector<Day> days_;
    std::size_t rejected_ = 0, undated_ = 0;
    std::int64_t firstPosition_ = -1;
};

using RecordStorePtr = std::shared_ptr<const RecordStore>;

struct LoadOptions {
    // Called now and then with the bytes handled and the total; returning false cancels the load.
    std::function<bool(qint64 done, qint64 total)> progress;
    // Receives the one line per load that counts the rejected lines; by default the application
    // log (WriteLog). Nothing is logged when every line passed. A load on a worker thread may pass
    // a function that hands the line to the window thread instead.
    std::function<void(const QString&)> log;
    bool useDefaultLog = true; // false: log nothing when `log` is empty
    int threads = 0;           // parse slices; 0 chooses by file size and cores (tests force more)
};

struct LoadResult {
    RecordStorePtr store; // null when the file could not be read or the load was cancelled
    bool cancelled = false;
    QString error;        // why the file could not be read
};

// Reads and parses a data file in one pass.
LoadResult LoadRecordStore(const QString& path, const LoadOptions& options = {});
// The sentence that tells the user how many lines of the file were left out as no records
// (RejectedLines); empty when none was.
QString LeftOutLinesNote(std::size_t lines);
// The same over bytes already read (tests, benchmarks); `name` names them in the log line.
LoadResult BuildRecordStore(QByteArray bytes, const QString& name, const LoadOptions& options = {});

// Usage per locator mode (Power, Radio, Transmitter, AllScan) over some rows: one second each.
struct LocatorUsage {
    std::int64_t seconds[4] = {0, 0, 0, 0};
    std::int64_t Total() const { return seconds[0] + seconds[1] + seconds[2] + seconds[3]; }
};
LocatorUsage CountLocatorUsage(const RecordStore& store, const RowSet& rows);

} // namespace kx::records
