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

class BarsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.text.clear();
        (plain.widget ? plain.widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
        const QRect room = option.rect.adjusted(4, 3, -4, -3);
        const int half = room.height() / 2;
        const auto bar = [&](int top, QVariant share, const QColor &colour) {
            if (!share.isValid())
                return;
            const int width = int(room.width() * std::clamp(share.toDouble(), 0.0, 1.0));
            painter->fillRect(QRect(room.left(), top, std::max(width, 1), half - 1), colour);
        };
        painter->save();
        bar(room.top(), index.data(kMineShare), option.palette.color(QPalette::Highlight));
        bar(room.top() + half, index.data(kOtherShare), option.palette.color(QPalette::Mid));
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(120, 22));
    }
};

QString number(double value) { return QLocale(QLocale::Russian).toString(value, 'f', 2); }
QString share(double value) { return QLocale(QLocale::Russian).toString(value * 100, 'f', 0) + QStringLiteral(" %"); }

} // namespace

FiguresWindow::FiguresWindow(int expert, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Моя статистика"));
    setObjectName(QStringLiteral("FiguresWindow"));
    resize(1100, 480);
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
    table = new QTableWidget(0, ColumnCount, this);
    table->setObjectName(QStringLiteral("GridFigures"));
    table->setAccessibleName(QStringLiteral("Статистика по заданиям"));
    table->setHorizontalHeaderLabels({QStringLiteral("Дисциплина"), QStringLiteral("Задание"), QStringLiteral("Макс."),
                                      QStringLiteral("Ваши работы"), QStringLiteral("Ваш средний"),
                                      QStringLiteral("Ваша доля максимума"), QStringLiteral("Ваша доля нулей"),
                                      QStringLiteral("Работы остальных"), QStringLiteral("Средний остальных"),
                                      QStringLiteral("Доля максимума у остальных"), QStringLiteral("Доля нулей у остальных"),
                                      QStringLiteral("Средние баллы"), QStringLiteral("Отметка")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setTabKeyNavigation(false);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->setItemDelegateForColumn(Bars, new BarsDelegate(table));
    table->hide();
    layout->addWidget(table, 1);
    auto *close = new QPushButton(QStringLiteral("&Закрыть"), this);
    close->setObjectName(QStringLiteral("BitBtnCloseFigures"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(close, 0, Qt::AlignRight);

    DataReader::read<QList<ScoringFigures::Task>>(
        this, [expert] { return ScoringFigures::ofExpert(expert); },
        [this](const QList<ScoringFigures::Task> &figures) { showFigures(figures); },
        [this](const QString &why) { stateLabel->setText(QStringLiteral("Статистика не прочитана: ") + why); });
}

void FiguresWindow::showFigures(const QList<ScoringFigures::Task> &figures)
{
    if (figures.isEmpty()) {
        stateLabel->setText(QStringLiteral("В текущем периоде у вас ещё нет сохранённых оценок: сравнивать пока не с чем."));
        return;
    }
    stateLabel->hide();
    table->setRowCount(int(figures.size()));
    for (int row = 0; row < figures.size(); ++row) {
        const ScoringFigures::Task &t = figures.at(row);
        const auto put = [&](int column, const QString &text) {
            auto *item = new QTableWidgetItem(text);
            if (column >= Maximum && column < Bars)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(row, column, item);
            return item;
        };
        const auto side = [&](int first, const ScoringFigures::Side &s) {
            put(first, QString::number(s.works));
            // no work, no figure: a dash rather than a mean of nothing
            put(first + 1, s.works > 0 ? number(s.mean) : QStringLiteral("—"));
            put(first + 2, s.works > 0 ? share(s.full) : QStringLiteral("—"));
            put(first + 3, s.works > 0 ? share(s.zero) : QStringLiteral("—"));
        };
        put(Discipline, shownText(t.disciplineName, 200, 1));
        put(Title, shownText(t.title, 300, 1));
        put(Maximum, QString::number(t.max));
        side(MineWorks, t.mine);
        side(OtherWorks, t.others);
        QTableWidgetItem *bars = put(Bars, QString());
        if (t.max > 0) {
            if (t.mine.works > 0)
                bars->setData(kMineShare, t.mine.mean / t.max);
            if (t.others.works > 0)
                bars->setData(kOtherShare, t.others.mean / t.max);
        }
        bars->setData(Qt::AccessibleTextRole,
                      QStringLiteral("ваш средний %1, остальных %2, из %3")
                          .arg(t.mine.works > 0 ? number(t.mine.mean) : QStringLiteral("нет"),
                               t.others.works > 0 ? number(t.others.mean) : QStringLiteral("нет"))
                          .arg(t.max));
        if (const int apart = t.standsOut(); apart != 0) {
            QTableWidgetItem *mark = put(Mark, (apart > 0 ? QStringLiteral("выше остальных") : QStringLiteral("ниже остальных"))
                                                   + QStringLiteral(": ваших работ %1, остальных %2, разброс остальных %3")
                                                         .arg(t.mine.works)
                                                         .arg(t.others.works)
                                                         .arg(number(t.others.spread)));
            QFont bold = table->font();
            bold.setBold(true);
            mark->setFont(bold);
        } else {
            put(Mark, QString());
        }
    }
    table->resizeColumnsToContents();
    table->setColumnWidth(Title, std::min(table->columnWidth(Title), 320));
    table->setColumnWidth(Bars, 140);
    table->show();
    table->setCurrentCell(0, Title);
    table->setFocus();
}
