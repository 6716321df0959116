#pragma once
// The record lists of the data views as table models over a shared record store. A model holds
// only which records it lists (a day's index range, or all of them) and, once sorted, a
// permutation of those rows; texts and colours are made for the rows the view asks for, so a list
// of millions of rows costs a few bytes per row.
#include "records/RecordStore.h"
#include "records/RecordText.h"
#include "records/SortKeys.h"
#include "views/DaySelection.h"

#include <QAbstractTableModel>
#include <QDate>

#include <cstdint>
#include <vector>

namespace kx {

// What a fill listed: the first and last rows' dates (DD/MM/YY, in file order) and, in the Day
// view, the day listed.
struct FillSummary {
    std::size_t rows = 0;
    QString firstDate, lastDate;
    QDate day;
};

class RecordListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString header;
        Qt::Alignment alignment;
        int widthTwips; // as the window lays it out
    };

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A cell's text and colour, made when the view asks for it.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    std::vector<int> ColumnWidthsTwips() const;

    // A new snapshot; the list is empty until the next fill.
    void SetStore(records::RecordStorePtr store);
    const records::RecordStorePtr& Store() const { return store_; }

    // Lists the records selected (in file order, or in the sort in force); the model is reset.
    FillSummary Fill(DaySelection selection);
    // The store index of the record shown in a row.
    std::uint32_t RecordAt(int row) const;

    // The header click: the clicked column toggles its direction (another column starts
    // ascending), and the rows are sorted stably by that column's typed key. Returns the order
    // now in force. Rows listed later keep this sort until the window closes.
    Qt::SortOrder SortListByColumn(int column);
    // The column and direction of the last click; column -1 before any.
    int SortColumn() const { return sorted_ ? sort_.Column() : -1; }
    Qt::SortOrder SortOrder() const { return sort_.Descending() ? Qt::DescendingOrder : Qt::AscendingOrder; }

protected:
    RecordListModel(std::vector<Column> columns, records::SortState initialSort, QObject* parent);

    const records::RowSet& Rows() const { return rows_; }
    // What a fill works out once for the rows it lists (usage times, what each row shows of the
    // rows before it): runs with the new rows in place, before a sort is applied again.
    virtual void PrepareRows(const records::RowSet& rows) = 0;
    virtual QString CellText(int row, int column) const = 0;
    virtual records::Rgb CellColour(int row, int column) const = 0;
    // The position in Rows() (file order) of a shown row.
    std::size_t PositionAt(int row) const { return order_.empty() ? std::size_t(row) : order_[std::size_t(row)]; }
    // A stable permutation of positions 0..Rows().size()-1 by a column, into order (whose memory
    // is kept from sort to sort).
    virtual void SortRows(int column, bool descending, std::vector<std::uint32_t>& order) const = 0;

    records::RecordStorePtr store_;

private:
    // The rows a selection lists; the day listed goes to *listed (null for All or when none).
    records::RowSet RowsOf(DaySelection selection, QDate* listed) const;
    void ApplySort();

    std::vector<Column> columns_;
    records::RowSet rows_;
    std::vector<std::uint32_t> order_; // empty: file order
    records::SortState sort_;
    bool sorted_ = false;
};

// DD/MM/YY from the first six characters of a record line, as they stand.
QString LineDateText(QByteArrayView line);

// "View Data - Showing:  first  -  last"
QString ShowingCaption(const QString& firstDate, const QString& lastDate);

} // namespace kx
