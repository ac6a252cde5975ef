#pragma once
#include <QTableView>
#include <functional>

#include "data/ListRows.h"

class NamedQuery;

// A title click sorts the grid's rows ascending by the clicked field (in memory).
void bindTitleClickSort(QTableView *grid, const std::function<NamedQuery *()> &sortedQuery);

// A read-only grid over a query of the data module: whole-row selection, hand cursor, centred
// bold titles; fields not among the columns stay hidden.
class Grid : public QTableView {
    Q_OBJECT
public:
    explicit Grid(QWidget *parent = nullptr);
    void bind(NamedQuery *query, const QList<ListColumn> &columns);
    void bind(const ShownList &list) { bind(list.query, list.columns); }
    NamedQuery *query() const { return m_query; }
    // The query's value in the selected row (or the first row when none is selected).
    QVariant currentValue(const QString &field) const;
    int currentRow() const;
    void selectRow0();
    // A mark (a small dot before the first column's text, with a hint) on the rows it holds for.
    void setRowMark(std::function<bool(int row)> marked, const QString &hint);
    void refreshMarks();   // the rows it holds for have changed
    // What the shown columns take side by side, with the frame and a vertical scroll bar: the
    // width at which nothing of them is cut.
    int columnsWidth() const;

signals:
    void columnsSized();   // once, when the first rows gave the columns their widths

private:
    void applyColumns();
    NamedQuery *m_query = nullptr;
    QList<ListColumn> m_columns;
    class GridProxy *m_proxy = nullptr;
    bool m_sized = false;   // the columns' widths set, once per window
    QList<int> m_widths;    // as last set, by the sizing or the expert: kept through a re-read
    bool m_resetting = false;
};
