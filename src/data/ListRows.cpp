/*
 * Carries rows from the query that read them to the query a window shows, and gives checked access
 * to rows held. readInto joins the steps: takeRows empties the reading query inside the awaited
 * job, then showRows moves the rows on.
 */
#include "data/ListRows.h"

#include "data/DataReader.h"
#include "data/NamedQuery.h"

ListRead takeRows(NamedQuery *read)
{
    return std::make_shared<QueryRows>(read->takeRows());
}

void showRows(NamedQuery *shown, const ListRead &read)
{
    // The rows are moved out of the shared holder, so one ListRead can be shown once.
    shown->adopt(std::move(*read));
}

void readInto(NamedQuery *shown, const std::function<NamedQuery *()> &read)
{
    showRows(shown, DataReader::await<ListRead>([read] { return takeRows(read()); }));
}

int ListRows::count() const
{
    return m_query ? m_query->recordCount() : 0;
}

QVariant ListRows::field(int row, const QString &column) const
{
    return m_query && row >= 0 && row < count() ? m_query->value(row, column) : QVariant();
}

int ListRows::find(const QString &column, const QVariant &value) const
{
    // as text: the server may hand a number over as text or as a number
    const QString wanted = value.toString();
    for (int row = 0; row < count(); ++row)
        if (m_query->value(row, column).toString() == wanted)
            return row;
    return -1;
}
