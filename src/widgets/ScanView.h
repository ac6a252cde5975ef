#pragma once
#include <QAbstractScrollArea>
#include <QImage>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

#include "data/ScanMarks.h"

class QLineEdit;
class ScanRenderer;

// The pages of a scan one under another, scrolled continuously. Only the pages in sight are
// rendered, and only a few rendered pages are kept, so memory stays bounded however long the
// scan. Zoom (fit width or a factor) stays from scan to scan; a quarter turn is per scan.
class ScanView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ScanView(QWidget *parent = nullptr);
    // The pages of the scan the renderer has open, their sizes in points; none: empty.
    void setPages(ScanRenderer *renderer, const QList<QSizeF> &pagePoints);
    // The next scan set opens at this page (from 0) when it has it, else at its first; once.
    void openNextAt(int page) { m_nextPage = page; }

    void zoomIn();
    void zoomOut();
    void fitWidth();
    void rotate();   // a quarter turn clockwise
    bool fitsWidth() const { return m_fitWidth; }
    qreal zoomFactor() const { return m_factor; }
    int quarterTurns() const { return m_turns; }
    qint64 cachedBytes() const;
    int pageCount() const { return int(m_pages.size()); }
    QRect pageRect(int page) const;   // in document coordinates
    int currentPage() const;          // the page across the middle of the view
    int zoomPercent() const;          // 100: the printed size on a 96-dpi screen
    QSize renderedSize(int page) const;   // pixels of the page as last rendered whole; empty: none
    // The pixels a page of those pages would be rendered at now (a page too large: none).
    QSize pagePixels(const QList<QSizeF> &pagePoints, int page) const;
    // A page rendered ahead of time, kept as if this view had asked for it.
    void keep(int page, QSize size, int turns, QRect clip, const QImage &image);

    // Marking: with it on, keys 1-4 choose a tick, a cross, a note or the pen (Esc: the pointer),
    // a click on a page puts the chosen mark there, Ctrl+Z / Ctrl+Shift+Z undo and redo, and
    // Delete removes the mark under the pointer.
    enum class Tool { Pointer, Tick, Cross, Note, Pen };
    void setMarking(bool on);
    void setTool(Tool tool);
    Tool tool() const { return m_tool; }
    const QList<ScanMark> &marks() const { return m_marks; }
    void setMarks(const QList<ScanMark> &marks);   // another work's: undo starts afresh
    void undo();
    void redo();
    bool canUndo() const { return !m_undo.isEmpty(); }
    bool canRedo() const { return !m_redo.isEmpty(); }
    QLineEdit *noteEditor() const { return m_note; }   // while a note is typed
    // From a page's points to the viewport and back (zoom, scroll and turn applied).
    QTransform pageTransform(int page) const;
    int pageAt(QPoint viewportPos) const;   // -1: between pages

signals:
    void firstPagePainted();   // once after each setPages, when the page it opens at is drawn
    void viewChanged();        // zoom, turn, pages or scroll
    void marksChanged();       // the expert put, removed, undid or redid a mark
    void toolChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;   // Esc in a note drops it

private:
    void change(const QList<ScanMark> &next);   // a step the expert can undo
    void startNote(int page, QPointF at, QPoint viewportPos);
    void endNote(bool keep);
    bool m_marking = false;
    Tool m_tool = Tool::Pointer;
    QList<ScanMark> m_marks;
    QList<QList<ScanMark>> m_undo, m_redo;
    std::optional<ScanMark> m_drawing;   // a pen line under way
    QLineEdit *m_note = nullptr;
    ScanMark m_noteMark;
    QPoint m_pointer{-1, -1};   // where the pointer last was over the pages

    void relayout();
    void keeping(QPoint anchor, const std::function<void()> &change);   // the point under anchor stays
    void zoomTo(qreal factor, QPoint anchor);
    qreal scaleFor(qreal widestPoints) const;
    struct Rendered;
    const Rendered *find(int page, QSize size, int turns, QRect clip) const;
    // A page laid out: its top in document pixels (64-bit: thousands of tall pages overflow an
    // int) and its size, each side at most kMaxPageSide.
    struct PageBox {
        qint64 y;
        QSize size;
    };
    QPointer<ScanRenderer> m_renderer;
    QList<QSizeF> m_points;
    QList<PageBox> m_pages;
    bool m_fitWidth = true;
    qreal m_factor = 1.0;
    qreal m_scale = 1.0;   // pixels per point as laid out
    int m_turns = 0;
    bool m_firstPainted = false;
    int m_nextPage = 0;
    struct Rendered {
        int page;
        QSize size;
        int turns;
        QRect clip;   // null: the whole page
        QImage image;
    };
    QList<Rendered> m_cache;   // most recently used last
};
