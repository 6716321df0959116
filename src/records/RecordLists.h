#pragma once
// What the record lists compute over a RecordStore: the transmitter fill (each listed row's
// carried state and the mode times of the listed rows), and the sort of listed rows by a column.
#include "records/ModeTime.h"
#include "records/RecordStore.h"
#include "records/SortKeys.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace kx::records {

// One pass over the listed transmitter rows in file order: states[k] is the carried state of row
// k (frequency, power, mode, orientation, clock, battery), and times the mode times of the rows.
// Each step of the mode times that cannot take a record's time, the time not being a real time of
// day, goes to `log` as the list's error line (TxFillErrorLine).
struct TxFill {
    std::vector<TxRowState> states;
    ModeTimes times;
};
TxFill FillTransmitterRows(const RecordStore& store, const RowSet& rows,
                           const std::function<void(const QString&)>& log = {});

// The steps of the list's fill that its error lines name.
enum class TxFillStep { ModeTimeAddition = 1, ModeTimeStart = 2 };
// "13   Not a time of day: 25:00:00 in procedure 'decode_data' at line 2": the error's number,
// three blanks, its description, the procedure and the step.
QString TxFillErrorLine(const TxRecord& r, TxFillStep step);

// The mode-time rule over rows of a store (file order).
ModeTimes ComputeModeTimes(const RecordStore& store, const RowSet& rows);

// One pass over the listed locator rows in file order: the state each row is shown in
// (LocatorRowState). Empty when every row has a mode of its own, as each row then shows only its
// own record (LocatorShownState).
std::vector<LocatorRowState> FillLocatorRows(const RecordStore& store, const RowSet& rows);
inline LocatorRowState LocatorShownState(const RecordStore& store, const RowSet& rows,
                                         const std::vector<LocatorRowState>& states, std::size_t k)
{
    return k < states.size() ? states[k] : ShownLocatorRow(store.Line(rows[k]));
}

// Stable orders of the listed rows by a column: a permutation of the positions 0..rows.size()-1.
// The forms with `order` fill it, reusing its memory. The forms without `states` work them out.
std::vector<std::uint32_t> SortLocatorRows(const RecordStore& store, const RowSet& rows, LocatorColumn column,
                                           bool descending);
void SortLocatorRows(const RecordStore& store, const RowSet& rows, const std::vector<LocatorRowState>& states,
                     LocatorColumn column, bool descending, std::vector<std::uint32_t>& order);
std::vector<std::uint32_t> SortTxRows(const RecordStore& store, const RowSet& rows,
                                      const std::vector<TxRowState>& states, TxColumn column, bool descending);
void SortTxRows(const RecordStore& store, const RowSet& rows, const std::vector<TxRowState>& states, TxColumn column,
                bool descending, std::vector<std::uint32_t>& order);

} // namespace kx::records
