#pragma once
// Surveys of a locator data file: the records that carry a GPS position, grouped into runs in
// which no two successive records of a day lie more than 60 seconds apart.
//
// The positions are picked once out of a record store snapshot (records/RecordStore.h: the file
// read once, off the window's thread) into a SurveyIndex of record numbers; the finder and the
// map then cost only the records of the day asked for.
#include "records/RecordStore.h"

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace kx {

// One record that carries a position, as read from the file.
struct PositionRecord {
    std::uint32_t day = 0;  // the date's columns as the number yymmdd, e.g. 180517 for 17/05/18
    std::uint32_t time = 0; // seconds after midnight
    double lat = 0;         // decimal degrees, north positive
    double lon = 0;         // decimal degrees, east positive
};

// Decodes a locator line into a position record; false when the line is not a valid record, holds
// no position, its date or time cannot be real (31/02), or a part of its position is none by the
// exports' rule (PositionPart::Usable: a character that is no digit, minutes of 60 or more,
// latitude beyond 90, longitude beyond 180). The field must be whole: the latitude's 10 characters
// and "N" or "S", the longitude's 11 and "E" or "W".
bool ParsePositionRecord(QByteArrayView line, PositionRecord& out);

class SurveyIndex {
public:
    // The position records of a snapshot (none for a transmitter's file or a null snapshot).
    // `progress` gets 0 to 100 now and then; answering false stops the work and gives null.
    static std::shared_ptr<const SurveyIndex> Build(records::RecordStorePtr store,
                                                    const std::function<bool(int percent)>& progress = {});
    // Built from lines (tests): the identity line first, as in a file.
    static std::shared_ptr<const SurveyIndex> FromLines(const QStringList& lines);

    // The identity line's model and serial number (empty when the line has too few fields).
    QString model, serialNo;

    bool Empty() const { return byDay_.empty(); }
    std::size_t Count() const { return byDay_.size(); }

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
    int DayOf(std::uint32_t position) const { return store_->At(position).dayNumber; }

    records::RecordStorePtr store_;
    std::vector<std::uint32_t> byDay_; // record numbers in the store by day, file order within a day
    std::uint32_t first_ = 0;          // the first in file order
    std::map<int, std::uint32_t> firstOfMonth_; // year * 12 + month - 1 -> first record number
};

// One survey: start and end as seconds after midnight, the times of its first and last records;
// and those records' places among the day's position records (DayRecords), both included.
struct Survey {
    int start = 0;
    int end = 0;
    std::size_t first = 0, last = 0;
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

// The map points of a survey: the day's position records from its first to its last, in file
// order. A survey whose clock was set back part way ends at an earlier time than it starts: its
// records are drawn all the same.
std::vector<PositionRecord> SurveyPoints(const SurveyIndex& index, const QDate& day, const Survey& s);

// "hh:mm:ss" of seconds after midnight.
QString TimeText(int seconds);
// "1 hours, 2 minutes, 3 seconds" for the survey's length.
QString SurveyLengthText(const Survey& s);

} // namespace kx
