#pragma once
// Surveys of a locator data file: the records that carry a GPS position, grouped into runs in
// which no two successive records of a day lie more than 60 seconds apart.
//
// A file is read once into a SurveyIndex (compact position records); the finder and the map then
// cost only the records of the day asked for. The index is rebuilt when the file changes.
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace kx {

// True unless columns 33-55 of the line hold one of the three forms by which the locator marks a
// record without a position. A line shorter than 55 characters cannot hold a position: false.
bool HasGpsFix(QByteArrayView line);

// One record that carries a position, as read from the file.
struct PositionRecord {
    std::uint32_t day = 0;  // yymmdd as a number, e.g. 180517 for 17/05/18
    std::uint32_t time = 0; // seconds after midnight
    double lat = 0;         // decimal degrees, north positive
    double lon = 0;         // decimal degrees, east positive
};

// Decodes a locator line into a position record; false when the line is not a valid record, holds
// no position, or its date, time or position cannot be real (minutes of 60 or more, latitude
// beyond 90, longitude beyond 180, 31/02).
bool ParsePositionRecord(QByteArrayView line, PositionRecord& out);

class SurveyIndex {
public:
    // Reads the data file once. A file that cannot be opened gives an empty index.
    static std::shared_ptr<const SurveyIndex> Load(const QString& path);
    // Built from lines (tests): the identity line first, as in a file.
    static std::shared_ptr<const SurveyIndex> FromLines(const QStringList& lines);

    // The identity line's model and serial number (empty when the line has too few fields).
    QString model, serialNo;
    // The file this index was read from, its size and modification time (to tell a change).
    QString path;
    qint64 size = -1;
    qint64 modified = 0;

    bool Empty() const { return records_.empty(); }
    std::size_t Count() const { return records_.size(); }
    // True when the file on disk is no longer the one this index was read from.
    bool IsStale(const QString& currentPath) const;

    // The first position record's date in file order; null when there is none.
    QDate FirstDate() const;
    // Earliest and latest dates with a position (calendar limits); null when there is none.
    QDate MinDate() const;
    QDate MaxDate() const;
    // Every day with a position, in date order.
    std::vector<QDate> Days() const;
    // The day of the first position record of the month in file order; null when there is none.
    QDate FirstRecordOfMonth(int year, int month) const;
    // The position records of one day in file order.
    std::vector<PositionRecord> DayRecords(const QDate& day) const;

private:
    void Add(QByteArrayView line);
    void Finish();

    std::vector<PositionRecord> records_; // file order
    std::vector<std::uint32_t> byDay_;    // indices into records_, by day, file order within a day
    std::map<std::uint32_t, std::uint32_t> firstOfMonth_; // yymm -> first index in file order
};

// One survey: start and end as seconds after midnight, both included.
struct Survey {
    int start = 0;
    int end = 0;
};

// The surveys of one day. A day without position records has the single survey 0 starting at
// "00:00:00" and ending at midnight, and `empty` set.
struct SurveyList {
    QDate day;
    std::vector<Survey> surveys;
    bool empty = true;
};

// Splits the day's records (file order) into surveys: a gap of more than 60 seconds starts a new
// one. A record whose time lies before its predecessor's never starts a survey.
SurveyList FindSurveys(const SurveyIndex& index, const QDate& day);

// The map points of a survey: the day's position records whose time lies between start and end.
std::vector<PositionRecord> SurveyPoints(const SurveyIndex& index, const QDate& day, const Survey& s);

// "hh:mm:ss" of seconds after midnight.
QString TimeText(int seconds);
// "1 hours, 2 minutes, 3 seconds" for the survey's length.
QString SurveyLengthText(const Survey& s);

} // namespace kx
