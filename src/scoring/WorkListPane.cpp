/*
 * Keeps the works still to be scored in a grid and signals when another one's sheet is wanted. The
 * rows live in the query behind the grid: ScoringData changes them, and rows() wraps that query
 * anew for each lookup. Two members carry state between calls: m_moving marks row changes the
 * sheet should ignore, and m_asked numbers the list reads so that follow() can drop a late answer.
 */
#include "scoring/WorkListPane.h"

#include <QItemSelectionModel>
#include <QSplitter>
#include <QVBoxLayout>

#include "data/DataReader.h"
#include "data/EventLog.h"
#include "scoring/ProgressLine.h"
#include "widgets/Fields.h"
#include "widgets/Grid.h"

WorkListPane::WorkListPane(QWidget *parent, const QString &logTitle) : QWidget(parent), m_logTitle(logTitle)
{
    setMinimumWidth(200);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    progress = new ProgressLine(this, logTitle);
    layout->addWidget(progress);
    works = new Grid(this);
    layout->addWidget(captionFor(works, QStringLiteral("Список непроверенных работ:"), this));
    works->setObjectName(QStringLiteral("DBGrid1"));
    const ShownList shown = ScoringData::workColumns();
    NamedQuery *list = shown.query;
    works->bind(shown);
    works->setTabKeyNavigation(false);   // Tab leaves the list for the sheet
    // The sheet follows the list's current row, however it moved: mouse, arrow keys, Enter.
    connect(works->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &WorkListPane::chosen);
    // A click or Enter on the row already current changes nothing, so currentRowChanged stays
    // silent; these two still emit chosen. A click that moves the row emits it more than once.
    connect(works, &QTableView::clicked, this, &WorkListPane::chosen);
    connect(works, &QTableView::activated, this, &WorkListPane::chosen);
    bindTitleClickSort(works, [list] { return list; });
    layout->addWidget(works, 1);
}

void WorkListPane::widenFromNext(QSplitter *splitter)
{
    connect(works, &Grid::columnsSized, this, [this, splitter] {
        QList<int> sizes = splitter->sizes();
        const int at = splitter->indexOf(this);
        // With columns of 420 in a grid of 300, wanted is 120: a neighbour of 500 shrinks to 380,
        // while one of 320 or less is left alone.
        const int wanted = works->columnsWidth() - works->width();
        if (wanted > 0 && at >= 0 && at + 1 < sizes.size() && sizes[at + 1] > wanted + 200) {
            sizes[at] += wanted;
            sizes[at + 1] -= wanted;
            splitter->setSizes(sizes);
        }
    });
}

ScoringData::WorkRows WorkListPane::rows() const
{
    return ScoringData::WorkRows(works->query());
}

int WorkListPane::currentRow() const
{
    const QModelIndex current = works->currentIndex();
    return current.isValid() && current.row() < rows().count() ? current.row() : -1;
}

void WorkListPane::setCurrentRow(int row)
{
    works->setCurrentIndex(works->model()->index(row, 0));
}

int WorkListPane::rowAfter(int work) const
{
    const ScoringData::WorkRows shown = rows();
    const int row = shown.rowOf(work);
    // In a list of three, row 1 gives the work of row 2, and row 2, the last, that of row 1. A
    // list of one asks for row -1, so the promised 0 rests on workId().
    return row < 0 ? 0 : shown.workId(row + 1 < shown.count() ? row + 1 : row - 1);
}

bool WorkListPane::select(int work)
{
    const ScoringData::WorkRows list = rows();
    if (list.count() == 0)
        return false;
    const int row = list.rowOf(work);
    setCurrentRow(row >= 0 ? row : 0);
    return true;
}

void WorkListPane::show(const ListRead &list)
{
    ++m_asked;   // a list still coming was read before this one
    ScoringData::showWorkList(list);
}

void WorkListPane::takeOff(int work)
{
    m_moving = true;
    ScoringData::takeOffList(work);
    m_moving = false;
    ++m_asked;   // a list read before the commit would bring the saved work back
}

void WorkListPane::follow(int expert, const QSet<int> &listed, const std::function<bool()> &settled)
{
    const ScoringData::WorkRows shown = rows();
    // Compared as sets, so a different order alone causes no read.
    QSet<int> onScreen;
    for (int row = 0; row < shown.count(); ++row)
        onScreen.insert(shown.workId(row));
    if (onScreen == listed)
        return;
    // If m_asked goes from 4 to 5 here and takeOff() makes it 6 before the answer comes, 5 no
    // longer matches and the rows read are dropped. A second follow() that starts a read outdates
    // the first in the same way.
    DataReader::read<ListRead>(
        this, [expert] { return ScoringData::workListRows(expert); },
        [this, settled, asked = ++m_asked](const ListRead &read) {
            // a save meanwhile (on the other connection) may have come after this read
            if (!settled() || asked != m_asked)
                return;   // moved on meanwhile: the next look follows
            const int row = currentRow();
            // Remembered by work id, since the row number may differ in the new list; 0 means
            // there is no row to go back to.
            const int kept = row >= 0 ? rows().workId(row) : 0;
            m_moving = true;   // the sheet stays as it is, whatever the rows do
            ScoringData::showWorkList(read);
            m_moving = false;
            if (const int again = kept > 0 ? rows().rowOf(kept) : -1; again >= 0)
                setCurrentRow(again);
            emit relisted();
        },
        [this](const Outcome &outcome) { EventLog::write(m_logTitle, QStringLiteral("Список работ не прочитан заново: ") + outcome.failure); });
}
