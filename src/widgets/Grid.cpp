/*
 * Shows a query's model as a read-only table, adding titles, alignment, column widths and row
 * marks on the way to the screen. GridProxy matches the model's columns to the ListColumn entries
 * by field name, and Grid hides those without an entry. bind has to come first, as it creates the
 * proxy the other methods work through. After each reset of the model applyColumns runs again: it
 * sizes the columns once, then puts the recorded widths back. The proxy keeps the order of rows
 * and columns, so an index in the grid is also one in the query.
 */
#include "widgets/Grid.h"

#include <QApplication>
#include <QScopeGuard>
#include <QScrollBar>
#include <QCloseEvent>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>
#include <QTableView>
#include <QTextCursor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "widgets/Platform.h"
#include "data/NamedQuery.h"
#include "widgets/Fields.h"

void bindTitleClickSort(QTableView *grid, const std::function<NamedQuery *()> &sortedQuery)
{
    QObject::connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, grid, [grid, sortedQuery](int column) {
        runCommand([&] {
            // Asked for at each click, so the callable may name another query than it did when the
            // grid was set up.
            NamedQuery *q = sortedQuery();
            const QString field = q->model()->fieldName(column);
            if (!field.isEmpty())
                q->sortRows(field);   // the rows held, in memory: no new query per click
        });
    });
}

// Titles and alignment of a grid's columns over the query's own model.
class GridProxy : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QList<ListColumn> columns;
    // Takes a row number; while it is empty no row is marked.
    std::function<bool(int)> marked;
    QString markHint;
    QIcon mark;

    // One cell per row carries the mark, the first shown one. The callable is tested first, so a
    // grid without marks skips the search for that column.
    bool isMarked(const QModelIndex &index) const
    {
        return marked && index.column() == firstShown() && marked(index.row());
    }
    int firstShown() const
    {
        for (int c = 0; c < columnCount(); ++c)
            if (column(c))
                return c;
        // No column is shown at all: 0 is only a valid number to compare with.
        return 0;
    }

    // Null means the field is not listed, which is how applyColumns knows what to hide. Case is
    // ignored, and the first of two entries for one field wins. The pointer leads into columns, so
    // it must not be kept past a new bind.
    const ListColumn *column(int section) const
    {
        const auto *model = qobject_cast<QueryModel *>(sourceModel());
        const QString field = model ? model->fieldName(section) : QString();
        for (const ListColumn &c : columns)
            if (c.field.compare(field, Qt::CaseInsensitive) == 0)
                return &c;
        return nullptr;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal) {
            const ListColumn *c = column(section);
            if (role == Qt::DisplayRole && c)
                return c->title;
            // Titles are centred whatever the alignment of their column's cells.
            if (role == Qt::TextAlignmentRole)
                return int(Qt::AlignCenter);
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::TextAlignmentRole) {
            if (const ListColumn *c = column(index.column()))
                return int(c->align);
        }
        // On a marked cell these two roles replace whatever the query's model would answer.
        if ((role == Qt::DecorationRole || role == Qt::ToolTipRole) && isMarked(index))
            return role == Qt::DecorationRole ? QVariant(mark) : QVariant(markHint);
        return QIdentityProxyModel::data(index, role);
    }
};

Grid::Grid(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    viewport()->setCursor(Qt::PointingHandCursor);
    verticalHeader()->hide();
    QFont bold = horizontalHeader()->font();
    bold.setBold(true);
    horizontalHeader()->setFont(bold);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setStretchLastSection(true);
}

// May be called again with another query: the proxy and its connections are made once, and only
// the columns and the source model are exchanged.
void Grid::bind(NamedQuery *query, const QList<ListColumn> &columns)
{
    m_query = query;
    m_columns = columns;
    if (!m_proxy) {
        m_proxy = new GridProxy(this);
        m_proxy->setSourceModel(query->model());
        // Comes before the connections below because slots run in the order they were connected:
        // the view handles a reset first, and applyColumns has the last word.
        setModel(m_proxy);
        // after the view's own reset handling, which would show hidden columns again and give
        // every column the header's default width (a name column cut to "Ю участни" after an upload)
        connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
            // Widths count only after the first sizing and outside a reset, when the header sets
            // its own. Hiding a column reports a width of 0, which must not replace the recorded
            // one.
            if (!m_sized || m_resetting || width <= 0)
                return;
            // Columns skipped over get 0, which applyColumns reads as nothing recorded: a first
            // change in column 3 leaves 0, 0, 0 and its width.
            if (m_widths.size() <= column)
                m_widths.resize(column + 1);
            m_widths[column] = width;
        });
        connect(m_proxy, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_resetting = true; });
        connect(m_proxy, &QAbstractItemModel::modelReset, this, [this] {
            // Cleared before applyColumns, so that the widths it sets get recorded.
            m_resetting = false;
            applyColumns();
        });
    }
    // Set ahead of the source model, whose exchange resets the proxy and so already runs
    // applyColumns on this list.
    m_proxy->columns = columns;
    m_proxy->setSourceModel(query->model());
    applyColumns();
}

void Grid::applyColumns()
{
    for (int c = 0; c < m_proxy->columnCount(); ++c)
        setColumnHidden(c, m_proxy->column(c) == nullptr);
    // Sized once, at the first read that brings rows (until then to the titles): sizing to the
    // contents costs a pass over the rows on every re-read and title click, and widths that jump
    // under the expert's eyes help nobody.
    if (m_sized) {
        // Widths are kept by column number; the smaller count guards against a newly bound query
        // with fewer columns.
        for (int c = 0; c < std::min(int(m_widths.size()), m_proxy->columnCount()); ++c)
            if (!isColumnHidden(c) && m_widths.at(c) > 0)
                setColumnWidth(c, m_widths.at(c));
        return;
    }
    // Set before the loop below, so that the sectionResized handler takes in the changes the loop
    // makes. While there are no rows it stays false, and the next reset sizes again.
    m_sized = m_proxy->rowCount() > 0;
    if (m_sized)
        QMetaObject::invokeMethod(this, &Grid::columnsSized, Qt::QueuedConnection);   // once the sizes below are set
    for (int c = 0; c < m_proxy->columnCount(); ++c) {
        const ListColumn *column = m_proxy->column(c);
        if (!column)
            continue;
        // a designed width, but never narrower than the column's title; else the contents' own
        if (column->width > 0)
            setColumnWidth(c, qMax(column->width, horizontalHeader()->sectionSizeHint(c)));
        else
            resizeColumnToContents(c);   // titles included: a short column keeps its whole title
    }
}

// The width at which the columns fit without sideways scrolling. The last one is stretched over
// whatever room is left, so its title's size is counted instead: a frame of 1, a scroll bar of 16,
// columns of 100 and 200 and a last title of 80 give 398.
int Grid::columnsWidth() const
{
    int width = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < horizontalHeader()->count(); ++c)
        if (!isColumnHidden(c))
            width += c == horizontalHeader()->count() - 1 ? horizontalHeader()->sectionSizeHint(c) : columnWidth(c);
    return width;
}

void Grid::setRowMark(std::function<bool(int row)> marked, const QString &hint)
{
    if (!m_proxy)
        return;
    QPixmap dot(10, 10);
    dot.fill(Qt::transparent);
    QPainter p(&dot);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xd0, 0x80, 0x00));   // amber: reads on light and dark rows, selected or not
    p.drawEllipse(QRectF(1, 1, 8, 8));
    // The painter has to let go of the pixmap before the icon takes it.
    p.end();
    m_proxy->mark = QIcon(dot);
    // Called from data() whenever a cell's icon or tooltip is asked for, so what it captures must
    // stay valid as long as the proxy holds it.
    m_proxy->marked = std::move(marked);
    m_proxy->markHint = hint;
    refreshMarks();
}

void Grid::refreshMarks()
{
    // The proxy cannot tell when the callable's answers change, so the caller has to ask for this.
    // With no rows there is no valid index to report.
    if (m_proxy && m_proxy->rowCount() > 0)
        emit m_proxy->dataChanged(m_proxy->index(0, 0), m_proxy->index(m_proxy->rowCount() - 1, m_proxy->columnCount() - 1),
                                  {Qt::DecorationRole, Qt::ToolTipRole});
}

int Grid::currentRow() const
{
    const QModelIndex i = currentIndex();
    if (!m_query || m_query->recordCount() == 0)
        return -1;
    // Without a valid current index, or with one past the end, row 0 stands in: row 7 current in a
    // query that now holds 3 rows gives 0.
    return i.isValid() && i.row() < m_query->recordCount() ? i.row() : 0;
}

void Grid::selectRow0()
{
    if (m_query && m_query->recordCount() > 0)
        setCurrentIndex(m_proxy->index(0, 0));
}

// Follows currentRow, so the first row's value comes back when no row is current, and an invalid
// QVariant when there are no rows.
QVariant Grid::currentValue(const QString &field) const
{
    const int row = currentRow();
    return row < 0 ? QVariant() : m_query->value(row, field);
}
