#pragma once
// Sorting the record lists by a column: a typed key per column (dates as date and time, numbers as
// numbers, words as words, never through texts shown in the user's locale), a stable sort that
// returns a permutation, and the per-list state that toggles the direction on each click.
//
// Ascending order puts rows without a key (an empty cell, a date that is not real) first;
// descending reverses it. Rows with equal keys keep their order in either direction.
#include "records/LocatorRecord.h"
#include "records/TxRecord.h"

#include <QString>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace kx::records {

enum class SortKind { DateTime, Number, Text };

SortKind LocatorColumnKind(LocatorColumn c);
SortKind TxColumnKind(TxColumn c);

inline constexpr double kNoKey = std::numeric_limits<double>::quiet_NaN();

// The key of a DateTime or Number column (kNoKey when the cell has none): seconds since 2000 for
// dates; the percentage, depth in metres and current for the locator's numbers; frequency in Hz,
// power level and the data value (volts, current, tilt byte) for the transmitter's.
double LocatorNumberKey(const LocatorRecord& r, LocatorColumn c);
double TxNumberKey(const TxRecord& r, const TxRowState& s, TxColumn c);

// Stable orders of n rows (positions 0..n-1) by the keys given per position, either as a vector
// or asked for one position at a time. The callbacks are called from several threads at once for
// big n. The forms with `order` fill it, reusing its memory (a list sorted again and again).
std::vector<std::uint32_t> OrderByNumber(const std::vector<double>& keys, bool descending);
std::vector<std::uint32_t> OrderByNumber(std::size_t n, const std::function<double(std::size_t)>& key,
                                         bool descending);
void OrderByNumber(std::size_t n, const std::function<double(std::size_t)>& key, bool descending,
                   std::vector<std::uint32_t>& order);
// Words compare by character code without regard to letter case. The callback may be asked again
// for texts that agree in their first eight characters.
std::vector<std::uint32_t> OrderByText(const std::vector<QString>& keys, bool descending);
std::vector<std::uint32_t> OrderByText(std::size_t n, const std::function<QString(std::size_t)>& text,
                                       bool descending);
void OrderByText(std::size_t n, const std::function<QString(std::size_t)>& text, bool descending,
                 std::vector<std::uint32_t>& order);

// Which column a list is sorted by and in which direction. A click on the sorted column toggles
// the direction; a click on another column sorts it ascending.
class SortState {
public:
    // The transmitter list starts as if sorted ascending by Date (column 0), so its first click on
    // Date sorts newest first; the locator list starts unsorted (column -1).
    explicit SortState(int column = -1, bool descending = false) : column_(column), descending_(descending) {}

    // Records a click on a header; returns true when the column is now to be sorted descending.
    bool Click(int column)
    {
        descending_ = column == column_ ? !descending_ : false;
        column_ = column;
        return descending_;
    }
    int Column() const { return column_; }
    bool Descending() const { return descending_; }

private:
    int column_;
    bool descending_;
};

} // namespace kx::records
