#pragma once
#include <QString>
#include <QVariant>

class NamedQuery;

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
