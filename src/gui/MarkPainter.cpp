#include "gui/MarkPainter.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>

namespace MarkPainter {

namespace {
// A note within its page: wrapped at the page's right edge (at a word, else anywhere), moved
// left only where the room to the edge would not take a short word, and up where its lines would
// run past the foot. What the screen shows is what the checked copy, cut at the page, keeps.
void drawNote(QPainter &painter, const ScanMark &mark, const QSizeF &page)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(int(ScanMarks::kNotePoints));
    const QFontMetricsF metrics(font);
    constexpr qreal kMargin = 2;
    const qreal least = std::min(metrics.horizontalAdvance(mark.text), 8 * metrics.averageCharWidth());
    qreal left = mark.at.x();
    if (page.width() - kMargin - left < least)
        left = std::max(kMargin, page.width() - kMargin - least);
    const qreal width = std::max<qreal>(metrics.averageCharWidth(), page.width() - kMargin - left);
    QTextLayout layout(mark.text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    qreal top = mark.at.y() - metrics.ascent();   // the first line's foot where it was put
    if (top + height > page.height() - kMargin)
        top = std::max(kMargin, page.height() - kMargin - height);
    layout.draw(&painter, QPointF(left, top));
}
} // namespace

void draw(QPainter &painter, const ScanMark &mark, const QSizeF &page)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(kRed, mark.kind == ScanMark::Kind::Pen ? 1.5 : 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal side = ScanMarks::kStampPoints;
    const QPointF c = mark.at;
    switch (mark.kind) {
    case ScanMark::Kind::Tick: {
        const QPointF tick[] = {c + QPointF(-0.45, 0.0) * side, c + QPointF(-0.12, 0.35) * side, c + QPointF(0.5, -0.45) * side};
        painter.drawPolyline(tick, 3);
        break;
    }
    case ScanMark::Kind::Cross:
        painter.drawLine(c + QPointF(-0.4, -0.4) * side, c + QPointF(0.4, 0.4) * side);
        painter.drawLine(c + QPointF(-0.4, 0.4) * side, c + QPointF(0.4, -0.4) * side);
        break;
    case ScanMark::Kind::Note:
        drawNote(painter, mark, page);
        break;
    case ScanMark::Kind::Pen:
        painter.drawPolyline(mark.line.constData(), int(mark.line.size()));
        break;
    }
    painter.restore();
}

} // namespace MarkPainter
