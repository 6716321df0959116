/*
 * Computes what the record lists need over rows of a RecordStore: the transmitter fill, the mode
 * times, the shown state of each locator row, and stable sort orders by column. Each fill walks
 * the rows in the order given, and each row's state depends on the row before it. The sorts take
 * those states so that text columns show the values carried from earlier rows. The sort forms that
 * return a vector only wrap the forms that fill a caller's vector.
 */
#include "records/RecordLists.h"

namespace kx::records {

TxFill FillTransmitterRows(const RecordStore& store, const RowSet& rows, const std::function<void(const QString&)>& log)
{
    TxFill fill;
    fill.states.resize(rows.size());
    ModeTimeRule rule;
    TxRowState state;
    int keptFlags = -1;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const TxRecord r = store.Transmitter(rows[k]);
        // The previous state and keptFlags carry over from row to row, so the states match the
        // list only when the rows come in file order.
        state = StepTxRowState(r, state, &keptFlags);
        fill.states[k] = state;
        if (log) {
            // This is asked before Add, so the check sees the rule as it stood before this record;
            // each failed step is logged once.
            const ModeTimeRule::UnrealTimeSteps failed = rule.StepsWithoutTime(r);
            if (failed.addition) log(TxFillErrorLine(r, TxFillStep::ModeTimeAddition));
            if (failed.move) log(TxFillErrorLine(r, TxFillStep::ModeTimeStart));
        }
        rule.Add(r);
    }
    fill.times = rule.Totals();
    return fill;
}

QString TxFillErrorLine(const TxRecord& r, TxFillStep step)
{
    // The time as stored, whatever its characters.
    QString time = QString::fromLatin1(r.line.size() >= 12 ? r.line.sliced(6, 6) : QByteArrayView());
    if (time.size() == 6) time = time.left(2) + ':' + time.mid(2, 2) + ':' + time.mid(4);
    return QStringLiteral("13   Not a time of day: ") + time + QStringLiteral(" in procedure 'decode_data' at line ") +
           QString::number(int(step));
}

ModeTimes ComputeModeTimes(const RecordStore& store, const RowSet& rows)
{
    ModeTimeRule rule;
    for (std::size_t k = 0; k < rows.size(); ++k) rule.Add(store.Transmitter(rows[k]));
    return rule.Totals();
}

std::vector<LocatorRowState> FillLocatorRows(const RecordStore& store, const RowSet& rows)
{
    std::vector<LocatorRowState> states;
    const std::size_t n = rows.size();
    std::size_t k = 0;
    while (k < n && store.At(rows[k]).code <= 3) ++k; // rows with a mode of their own
    // An empty result tells LocatorShownState to work out each row from its own line.
    if (k == n) return states;
    states.resize(n);
    LocatorRowState left;
    for (k = 0; k < n; ++k) {
        const QByteArrayView line = store.Line(rows[k]);
        states[k] = ShownLocatorRow(line, left);
        // The state passed on to the next row comes from this row's line and the state it was
        // shown in.
        left = LeftByLocatorRow(line, states[k]);
    }
    return states;
}

void SortLocatorRows(const RecordStore& store, const RowSet& rows, const std::vector<LocatorRowState>& states,
                     LocatorColumn column, bool descending, std::vector<std::uint32_t>& order)
{
    const std::size_t n = rows.size();
    if (column == LocatorColumn::Date) { // the store holds the stamp: no decoding needed
        OrderByNumber(
            n,
            [&](std::size_t k) {
                const std::int64_t t = store.Stamp(rows[k]);
                // Undated rows, whose stamp is -1, get kNoKey instead of a negative key.
                return t < 0 ? kNoKey : double(t);
            },
            descending, order);
    } else if (LocatorColumnKind(column) == SortKind::Number) {
        OrderByNumber(
            n, [&](std::size_t k) { return LocatorNumberKey(store.Locator(rows[k]), column); }, descending, order);
    } else {
        const bool gen = store.GeneratorModel();
        OrderByText(
            n,
            [&](std::size_t k) {
                return LocatorCellText(store.Locator(rows[k]), column, gen, LocatorShownState(store, rows, states, k));
            },
            descending, order);
    }
}

std::vector<std::uint32_t> SortLocatorRows(const RecordStore& store, const RowSet& rows, LocatorColumn column,
                                           bool descending)
{
    std::vector<std::uint32_t> order;
    SortLocatorRows(store, rows, FillLocatorRows(store, rows), column, descending, order);
    return order;
}

void SortTxRows(const RecordStore& store, const RowSet& rows, const std::vector<TxRowState>& states, TxColumn column,
                bool descending, std::vector<std::uint32_t>& order)
{
    const std::size_t n = rows.size();
    const TxRowState none;
    // Rows beyond the end of states, including every row when states is empty, are keyed with a
    // default state.
    auto stateOf = [&](std::size_t k) -> const TxRowState& { return k < states.size() ? states[k] : none; };
    if (TxColumnKind(column) != SortKind::Text)
        OrderByNumber(
            n, [&](std::size_t k) { return TxNumberKey(store.Transmitter(rows[k]), stateOf(k), column); },
            descending, order);
    else
        OrderByText(
            n, [&](std::size_t k) { return TxCellText(store.Transmitter(rows[k]), stateOf(k), column); },
            descending, order);
}

std::vector<std::uint32_t> SortTxRows(const RecordStore& store, const RowSet& rows,
                                      const std::vector<TxRowState>& states, TxColumn column, bool descending)
{
    std::vector<std::uint32_t> order;
    SortTxRows(store, rows, states, column, descending, order);
    return order;
}

} // namespace kx::records
