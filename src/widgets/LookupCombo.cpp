/*
 * Fills a combo box from a query with entry index equal to query row number, so the current index
 * is enough to read any field of the chosen row. Two QComboBox signals work together through
 * m_changed: currentIndexChanged raises it, and activated lowers it and emits chosen(). Refilling
 * and selecting by program both end with the flag down, so neither is reported at the user's next
 * activation.
 */
#include "widgets/LookupCombo.h"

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

LookupCombo *addLookup(QWidget *parent, QBoxLayout *layout, const QString &caption, const char *objectName,
                        const QString &hint)
{
    auto *combo = new LookupCombo(parent);
    layout->addWidget(captionFor(combo, caption, parent));
    combo->setObjectName(QString::fromLatin1(objectName));
    combo->setCursor(Qt::PointingHandCursor);
    setHint(combo, hint);
    layout->addWidget(combo);
    return combo;
}

LookupCombo::LookupCombo(QWidget *parent) : QComboBox(parent)
{
    wheelOnlyWithFocus(this);
    connect(this, &QComboBox::currentIndexChanged, this, [this] { m_changed = true; });
    // activated comes after the entry is current, for the popup, the keys and the wheel alike
    connect(this, &QComboBox::activated, this, [this] {
        // Activation also comes when the user picks the entry that is already current; nothing is
        // told then.
        if (!m_changed)
            return;
        m_changed = false;
        emit chosen();
    });
}

void LookupCombo::bind(NamedQuery *query, const QString &shownField, const QString &keyField)
{
    m_query = query;
    m_shown = shownField;
    m_key = keyField;
    connect(query, &NamedQuery::opened, this, &LookupCombo::refill);
    connect(query, &NamedQuery::closed, this, &LookupCombo::refill);
    // The query may already be open, and then no opened signal would come to fill the list.
    refill();
}

void LookupCombo::refill()
{
    // clear() and addItem() move the current index; blocked, these steps reach no listener while
    // the list is half filled.
    QSignalBlocker block(this);
    clear();
    if (m_query && m_query->active())
        for (int r = 0; r < m_query->recordCount(); ++r)
            addItem(m_query->value(r, m_shown).toString());
    setCurrentIndex(count() > 0 ? 0 : -1);
    m_changed = false;
}

int LookupCombo::keyValue() const
{
    if (!m_query)   // a list filled by hand keeps its keys as item data
        return currentIndex() < 0 ? 0 : currentData().toInt();
    return rowValue(m_key).toInt();
}

QVariant LookupCombo::rowValue(const QString &field) const
{
    const int row = currentIndex();
    if (!m_query || row < 0 || row >= m_query->recordCount())
        return {};
    return m_query->value(row, field);
}

void LookupCombo::selectKey(int key)
{
    int found = -1;
    // The first match ends the search: with keys 7, 4, 4, selectKey(4) picks row 1, while
    // selectKey(9) leaves -1, which clears the selection.
    for (int r = 0; m_query && r < m_query->recordCount() && found < 0; ++r)
        if (m_query->value(r, m_key).toInt() == key)
            found = r;
    selectIndex(found);
}

void LookupCombo::selectIndex(int index)
{
    setCurrentIndex(index);
    // setCurrentIndex may have raised the flag; left up, it would make picking the same entry
    // again emit chosen().
    m_changed = false;
}
