#include "records/RecordLists.h"

namespace kx::records {

TxFill FillTransmitterRows(const RecordStore& store, const RowSet& rows)
{
    TxFill fill;
    fill.states.resize(rows.size());
    ModeTimeRule rule;
    TxRowState state;
    int keptFlags = -1;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const TxRecord r = store.Transmitter(rows[k]);
        state = StepTxRowState(r, state, &keptFlags);
        fill.states[k] = state;
        rule.Add(r);
    }
    fill.times = rule.Totals();
    return fill;
}

ModeTimes ComputeModeTimes(const RecordStore& store, const RowSet& rows)
{
    ModeTimeRule rule;
    for (std::size_t k = 0; k < rows.size(); ++k) rule.Add(store.Transmitter(rows[k]));
    return rule.Totals();
}

std::vector<std::uint32_t> SortLocatorRows(const RecordStore& store, const RowSet& rows, LocatorColumn column,
                                           bool descending)
{
    const std::size_t n = rows.size();
    if (column == LocatorColumn::Date) { // the store holds the stamp: no decoding needed
        return OrderByNumber(
            n,
            [&](std::size_t k) {
                const std::int64_t t = store.Stamp(rows[k]);
                return t < 0 ? kNoKey : double(t);
            },
            descending);
    }
    if (LocatorColumnKind(column) == SortKind::Number)
        return OrderByNumber(
            n, [&](std::size_t k) { return LocatorNumberKey(store.Locator(rows[k]), column); }, descending);
    const bool gen = store.GeneratorModel();
    return OrderByText(
        n, [&](std::size_t k) { return LocatorCellText(store.Locator(rows[k]), column, gen); }, descending);
}

std::vector<std::uint32_t> SortTxRows(const RecordStore& store, const RowSet& rows,
                                      const std::vector<TxRowState>& states, TxColumn column, bool descending)
{
    const std::size_t n = rows.size();
    const TxRowState none;
    auto stateOf = [&](std::size_t k) -> const TxRowState& { return k < states.size() ? states[k] : none; };
    if (TxColumnKind(column) != SortKind::Text)
        return OrderByNumber(
            n, [&](std::size_t k) { return TxNumberKey(store.Transmitter(rows[k]), stateOf(k), column); },
            descending);
    return OrderByText(
        n, [&](std::size_t k) { return TxCellText(store.Transmitter(rows[k]), stateOf(k), column); }, descending);
}

} // namespace kx::records
