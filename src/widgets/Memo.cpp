/*
 * Holds a text box to a length limit by cutting the text after each change, and gives up some keys
 * while a popup list is visible. The cut runs in the textChanged handler, so typing, pasting and
 * setPlainText all pass through it. Loading a stored text can raise the limit for that text.
 */
#include "widgets/Memo.h"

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
#include "widgets/Fields.h"

Memo::Memo(int maxLength, QWidget *parent) : QPlainTextEdit(parent), m_maxLength(maxLength)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = toPlainText();
        // With m_maxLength 100, a stored text of 150 gives a limit of 150, and one of 40 gives
        // 100.
        const int limit = qMax(m_maxLength, m_storedLength);
        if (text.size() <= limit)
            return;
        // typed or pasted past the limit: keep the first characters the box takes
        QTextCursor c = textCursor();
        // setPlainText puts the cursor at the start, so its place is saved, held within the
        // shortened text.
        const int pos = qMin(c.position(), limit);
        // Without the block, setPlainText would run this handler again from inside itself.
        QSignalBlocker block(this);
        setPlainText(text.left(limit));
        c = textCursor();
        c.setPosition(pos);
        setTextCursor(c);
    });
}

void Memo::setStoredText(const QString &text)
{
    // Set before the text, because textChanged fires inside setPlainText and would cut by the old
    // length.
    m_storedLength = int(text.size());
    setPlainText(text);
}

void Memo::keyPressEvent(QKeyEvent *event)
{
    if (m_list && m_list->isVisible()) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // The base class is not called, so no line break or tab enters the text.
            event->ignore();   // the list takes it
            return;
        default:
            break;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}
