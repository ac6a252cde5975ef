/*
 * Shows an expert's figures for each task against the other experts' in a read-only table. The
 * constructor builds the dialog with the table hidden and starts a background read; its answer
 * either fills the table through showFigures or leaves a message in the state label. The shares
 * drawn as bars pass from showFigures to BarsDelegate as item data under two roles of their own.
 */
#include "scoring/FiguresWindow.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "data/DataReader.h"
#include "widgets/Fields.h"

namespace {

// The bars' cell holds the two means as shares of the task's maximum: the expert's above, the
// others' below. Painted, not written; the screen reader hears the figures (AccessibleTextRole).
constexpr int kMineShare = Qt::UserRole;
constexpr int kOtherShare = Qt::UserRole + 1;

// Draws up to two bars over the cell's usual ground. A share that was not set draws nothing, while
// a share of zero still gets a bar one pixel wide, so a missing figure and a mean of zero look
// different.
class BarsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Worked example: a cell of 120 by 22 pixels leaves a room of 112 by 16, so half is 8. Each
    // bar is 7 pixels high with a one-pixel gap after it, and a share of 0.75 is 84 pixels wide.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        // The style still draws the ground, selection and focus from this copy of the option; only
        // the text is taken out, so that nothing is written under the bars.
        plain.text.clear();
        (plain.widget ? plain.widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
        const QRect room = option.rect.adjusted(4, 3, -4, -3);
        const int half = room.height() / 2;
        const auto bar = [&](int top, QVariant share, const QColor &colour) {
            if (!share.isValid())
                return;
            // The clamp keeps a share outside 0 to 1 from painting over the neighbouring cells.
            const int width = int(room.width() * std::clamp(share.toDouble(), 0.0, 1.0));
            painter->fillRect(QRect(room.left(), top, std::max(width, 1), half - 1), colour);
        };
        painter->save();
        // on a selected row the highlight is the cell's ground: the expert's bar takes its text colour
        const bool selected = option.state & QStyle::State_Selected;
        bar(room.top(), index.data(kMineShare), option.palette.color(selected ? QPalette::HighlightedText : QPalette::Highlight));
        bar(room.top() + half, index.data(kOtherShare), option.palette.color(QPalette::Mid));
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(120, 22));
    }
};

// Russian number format with two decimals: 3.456 is shown as 3,46.
QString number(double value) { return QLocale(QLocale::Russian).toString(value, 'f', 2); }
// Takes a fraction, not a percentage: 0.427 is shown as 43 %.
QString share(double value) { return QLocale(QLocale::Russian).toString(value * 100, 'f', 0) + QStringLiteral(" %"); }

} // namespace

FiguresWindow::FiguresWindow(int expert, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Моя статистика"));
    setObjectName(QStringLiteral("FiguresWindow"));
    resize(1320, 480);
    auto *layout = new QVBoxLayout(this);
    auto *about = plainLabel(QStringLiteral("Ваши оценки по заданиям текущего периода рядом с оценками остальных экспертов "
                                            "тех же дисциплин. Отмечены задания, где ваш средний балл отличается от среднего "
                                            "остальных больше чем на одно стандартное отклонение (при %1 и более работах с "
                                            "каждой стороны). Полоски: сверху ваш средний балл, снизу — остальных, в долях "
                                            "максимума.")
                                 .arg(ScoringFigures::kFewestWorks),
                             this);
    about->setWordWrap(true);
    layout->addWidget(about);
    stateLabel = plainLabel(QStringLiteral("Читаются данные…"), this);
    stateLabel->setObjectName(QStringLiteral("LabelFiguresState"));
    layout->addWidget(stateLabel);
    // ColumnCount ends the enum, so the number of columns follows it. The header labels below go
    // by position and must keep the enum's order.
    table = new QTableWidget(0, ColumnCount, this);
    table->setObjectName(QStringLiteral("GridFigures"));
    table->setAccessibleName(QStringLiteral("Статистика по заданиям"));
    // side by side, the expert's and the others' of each figure
    table->setHorizontalHeaderLabels({QStringLiteral("Задание"), QStringLiteral("Макс."), QStringLiteral("Средние\nбаллы"),
                                      QStringLiteral("Отметка"), QStringLiteral("Ваших\nработ"), QStringLiteral("Работ\nостальных"),
                                      QStringLiteral("Ваш\nсредний"), QStringLiteral("Средний\nостальных"),
                                      QStringLiteral("Разброс\nостальных"), QStringLiteral("Ваша доля\nмаксимума"),
                                      QStringLiteral("Доля максимума\nу остальных"), QStringLiteral("Ваша доля\nнулей"),
                                      QStringLiteral("Доля нулей\nу остальных")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab moves on to the close button instead of walking through the cells.
    table->setTabKeyNavigation(false);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    // The view does not take ownership of a column's delegate; the table as its parent deletes it.
    table->setItemDelegateForColumn(Bars, new BarsDelegate(table));
    table->hide();
    layout->addWidget(table, 1);
    auto *close = new QPushButton(QStringLiteral("&Закрыть"), this);
    close->setObjectName(QStringLiteral("BitBtnCloseFigures"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(close, 0, Qt::AlignRight);

    // The reading function captures only the expert's number, by value, and touches no widget; the
    // label and the table are changed in the two answers.
    DataReader::read<QList<ScoringFigures::Task>>(
        this, [expert] { return ScoringFigures::ofExpert(expert); },
        [this](const QList<ScoringFigures::Task> &figures) { showFigures(figures); },
        [this](const Outcome &outcome) { stateLabel->setText(QStringLiteral("Статистика не прочитана: ") + outcome.failure); });
}

// Expects an empty table: rows are inserted from 0 and nothing is cleared first, so a second call
// would push the earlier rows down instead of replacing them.
void FiguresWindow::showFigures(const QList<ScoringFigures::Task> &figures)
{
    if (figures.isEmpty()) {
        stateLabel->setText(QStringLiteral("В текущем периоде у вас ещё нет сохранённых оценок: сравнивать пока не с чем."));
        return;
    }
    stateLabel->hide();
    QFont bold = table->font();
    bold.setBold(true);
    int row = 0;
    // Stands for no discipline yet, so that the first task brings its heading row.
    int discipline = -1;
    for (const ScoringFigures::Task &t : figures) {
        // Only the previous task is compared, so the tasks must come grouped: disciplines 5, 5, 7
        // give two headings, but 5, 7, 5 would give three.
        if (t.discipline != discipline) {   // a row naming the discipline over its tasks
            discipline = t.discipline;
            table->insertRow(row);
            auto *name = new QTableWidgetItem(shownText(t.disciplineName, 200, 1));
            name->setFont(bold);
            table->setItem(row, Title, name);
            table->setSpan(row, Title, 1, ColumnCount);
            ++row;
        }
        table->insertRow(row);
        // The table owns the item once it is set; it is returned so that the caller can add a font
        // or data. Figures are aligned to the right, the two text columns are not.
        const auto put = [&](int column, const QString &text) {
            auto *item = new QTableWidgetItem(text);
            if (column != Title && column != Mark)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(row, column, item);
            return item;
        };
        // no work, no figure: a dash rather than a figure of nothing
        const auto figure = [](const ScoringFigures::Side &side, const QString &text) { return side.works > 0 ? text : QStringLiteral("—"); };
        put(Title, shownText(t.title, 300, 1));
        put(Maximum, QString::number(t.max));
        put(MineWorks, QString::number(t.mine.works));
        put(OtherWorks, QString::number(t.others.works));
        put(MineMean, figure(t.mine, number(t.mine.mean)));
        put(OtherMean, figure(t.others, number(t.others.mean)));
        put(OtherSpread, figure(t.others, number(t.others.spread)));
        put(MineFull, figure(t.mine, share(t.mine.full)));
        put(OtherFull, figure(t.others, share(t.others.full)));
        put(MineZero, figure(t.mine, share(t.mine.zero)));
        put(OtherZero, figure(t.others, share(t.others.zero)));
        QTableWidgetItem *bars = put(Bars, QString());
        // The division needs a positive maximum. A side without works gets no share, and the
        // delegate then leaves its bar out; a mean of 3 out of 4 gives 0.75.
        if (t.max > 0) {
            if (t.mine.works > 0)
                bars->setData(kMineShare, t.mine.mean / t.max);
            if (t.others.works > 0)
                bars->setData(kOtherShare, t.others.mean / t.max);
        }
        // The first arg call fills both means, the second puts the maximum into the place left: a
        // mean of 3 out of 4 with no other works reads "ваш средний 3,00, остальных —, из 4".
        bars->setData(Qt::AccessibleTextRole, QStringLiteral("ваш средний %1, остальных %2, из %3")
                                                  .arg(figure(t.mine, number(t.mine.mean)), figure(t.others, number(t.others.mean)))
                                                  .arg(t.max));
        QString mark;
        // The sign of standsOut chooses the wording; zero leaves the cell empty.
        if (const int apart = t.standsOut(); apart != 0)
            mark = (apart > 0 ? QStringLiteral("выше остальных") : QStringLiteral("ниже остальных"))
                   + QStringLiteral(" (работ %1 и %2)").arg(t.mine.works).arg(t.others.works);
        put(Mark, mark)->setFont(bold);
        ++row;
    }
    table->resizeColumnsToContents();
    // Capped after measuring, so that one long title does not push the figures out of view.
    table->setColumnWidth(Title, std::min(table->columnWidth(Title), 300));
    // The cell has no text to measure by, so the column gets the width the delegate asks for at
    // least.
    table->setColumnWidth(Bars, 120);
    table->show();
    // Row 0 is the first discipline's heading, so row 1 is the first task; a list that is not
    // empty always has both.
    table->setCurrentCell(1, Title);
    table->setFocus();
}
