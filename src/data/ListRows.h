#pragma once
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class NamedQuery;
struct QueryRows;
// A list's rows read on the reader's thread, on their way to the window's list (whole or not at all).
using ListRead = std::shared_ptr<QueryRows>;

// One shown column of a list: the field it shows, its title, its cells' alignment and its
// designed width in pixels (0: as wide as the contents).
struct ListColumn {
    QString field;
    QString title;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    int width = 0;
};
// A list as a grid shows it: its query (the rows, in the order shown) and its columns.
struct ShownList {
    NamedQuery *query = nullptr;
    QList<ListColumn> columns;
};
// A lookup list: its query, the field shown and the key field.
struct Lookup {
    NamedQuery *query = nullptr;
    QString shown;
    QString key;
};

// A list read off the window's thread: `read` runs on the reader's connection and returns that
// thread's query of the statement, opened; the window waits (input held back, painting goes on)
// and `shown`, its own query of the same statement, takes the rows. Throws why they could not be read.
void readInto(NamedQuery *shown, const std::function<NamedQuery *()> &read);
// The same in two steps: the rows handed over on the reader's thread, taken in on the window's.
ListRead takeRows(NamedQuery *read);
void showRows(NamedQuery *shown, const ListRead &read);

// The rows of a list a window shows, in the order shown (a title click sorts them in place). The
// faces read them by what they hold; the columns' names stay with the statements.
class ListRows {
public:
    explicit ListRows(const NamedQuery *query) : m_query(query) {}
    int count() const;   // 0 without a list

protected:
    QVariant field(int row, const QString &column) const;
    // The first row whose column holds value, else -1.
    int find(const QString &column, const QVariant &value) const;

private:
    const NamedQuery *m_query;
};
