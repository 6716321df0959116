#pragma once
// Self-test results as a device keeps them, and its answer to the one-day record query that the
// toolkit sends for a validation certificate.
//
// A locator marks every record with its self-test state (column 32: "P" passed, "F" failed, "G"
// no pass yet but the last result good, "B" bad); a transmitter or signal generator logs each
// self-test as an event (code "1") whose data byte holds the failure bits ("00" is a pass).
#include "DeviceSim.h"

#include <QByteArray>
#include <QDate>
#include <vector>

namespace kx::sim {

// The days of the self-test record set, counted back from the anchor day.
struct SelfTestDays {
    QDate anchor;
    // Locator: "F", "P", "F" (the pass decides). Transmitter: passes at 08:00:00, 10:15:30 and
    // 14:45:00 and a failed test at 08:30:00.
    QDate pass() const { return anchor; }
    // Locator: "F" only. Transmitter: one pass at 11:11:11 among other events.
    QDate second() const { return anchor.addDays(-1); }
    // Locator: "F" then "G". Transmitter: failed self-tests only.
    QDate third() const { return anchor.addDays(-2); }
    // Locator: "B". Transmitter: no self-test at all.
    QDate fourth() const { return anchor.addDays(-3); }
    // Locator: status "0", which means nothing. Transmitter: a pass at 07:07:07.
    QDate fifth() const { return anchor.addDays(-4); }
    // No records; its neighbours fifth() and seventh() have some.
    QDate sixth() const { return anchor.addDays(-5); }
    // Locator and transmitter: a pass at 12:00:00.
    QDate seventh() const { return anchor.addDays(-6); }
    // No records, nor on the days around it.
    QDate empty() const { return anchor.addDays(-10); }
};

// The record set above for a device kind, in time order.
std::vector<QByteArray> SelfTestRecords(Kind kind, const QDate& anchor);

// One locator record of the full layout, or one transmitter record, at a time with a self-test
// state: the locator's status letter, or the transmitter's event code, status nibble and data byte.
QByteArray LocatorRecordAt(const QDateTime& t, char selfTest);
QByteArray TransmitterRecordAt(const QDateTime& t, const QByteArray& eventStatusData);

// Answers "#DD" and "#ND" for one day (the same first and last date) with the day's stored
// records; with otherDays the records of the day before and the day after come along, as a
// device that answers from whole memory pages does. Ranges of several days are answered as before.
// The stream faults of the configuration apply.
void AddSelfTestCommands(DeviceSim& sim, bool otherDays);

} // namespace kx::sim
