#include "scoring/TaskControls.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QValidator>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "widgets/Fields.h"
#include "widgets/Memo.h"

namespace {

// A score as typed: empty (on the way to one) or a whole number from 0 to the maximum in plain
// digits. Anything else is refused at the key (QIntValidator would let "99" stand for a maximum
// of 10, as a step towards a smaller number).
class ScoreValidator : public QValidator {
public:
    ScoreValidator(int maximum, QObject *parent) : QValidator(parent), m_maximum(maximum) {}
    State validate(QString &input, int &) const override
    {
        if (input.isEmpty())
            return Intermediate;
        if (input.size() > 4 || !std::all_of(input.begin(), input.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return Invalid;
        return input.toInt() <= m_maximum ? Acceptable : Invalid;
    }

private:
    int m_maximum;
};

// The score box. Its drop-down list is made only when it is first opened (made for every task
// up front, the lists cost more than the rest of a sheet), and as it closes (Esc, or a choice)
// the score is selected, so that the digits typed next replace it.
class ScoreBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    void hidePopup() override
    {
        QComboBox::hidePopup();
        if (lineEdit())
            QTimer::singleShot(0, lineEdit(), &QLineEdit::selectAll);
    }
};

// The bar under a task, in the selection colour: painted, not styled (a style sheet per task is
// a style to resolve per task, each time a sheet opens).
class TaskBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().brush(QPalette::Highlight));
        p.drawRoundedRect(QRectF(rect()), 2, 2);
    }
};

} // namespace

// What the sheet says of a task whose stored maximum is damaged: it cannot be scored.
QString maximumRefused(int max)
{
    return QStringLiteral("максимальный балл %1 недопустим (больше %2): задание нельзя оценить, сообщите администратору")
        .arg(max)
        .arg(ScoreSheet::kMaxTaskMaximum);
}

TaskControls makeTaskControls(const ScoreSheet::Task &def, QWidget *sheet)
{
    TaskControls c;
    const QString id = QString::number(def.id);
    const bool sane = ScoreSheet::hasSaneMaximum({def.id, def.max, {}});
    const int max = ScoreSheet::maxOf({def.id, def.max, {}});
    const QString title = shownText(def.title);
    const auto onTop = [&c](QWidget *w, const QString &name) {
        w->setObjectName(name);
        c.bottomUp << w;
    };

    auto *bar = new TaskBar(sheet);
    bar->setFixedHeight(5);
    onTop(bar, QStringLiteral("MyShape_") + id);

    auto *memo = new Memo(kCommentLength, sheet);
    memo->setFixedHeight(90);
    memo->setTabChangesFocus(true);   // Tab goes on to the next task
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo] { memo->setStyleSheet(QString()); });
    setHint(memo, QStringLiteral("Комментарий обязателен, если задание оценено не на максимальный балл. "
                                 "Комментарий будет виден участнику"));
    onTop(memo, QStringLiteral("commentMemo_") + id);

    auto *comment2 = captionFor(memo, QStringLiteral("Краткий комментарий:"), sheet);
    comment2->setWordWrap(true);
    onTop(comment2, QStringLiteral("comment2_") + id);

    auto *score = new ScoreBox(sheet);
    score->setEditable(true);
    score->setCursor(Qt::PointingHandCursor);
    if (max <= ScoreSheet::kMaxListedScores)
        for (int i = 0; i <= max; ++i)
            score->addItem(QString::number(i));
    score->setEditText(QStringLiteral("0"));
    score->setEnabled(sane);   // a damaged maximum: nothing can be given for the task
    // only a whole number from 0 to the maximum can be typed: a key that cannot make one is
    // refused where it is typed, not found at save time
    score->setValidator(new ScoreValidator(qMax(max, 0), score));
    wheelOnlyWithFocus(score);   // scrolling the sheet never changes a score
    // named by task, so that a screen reader tells the boxes of the tasks apart
    score->setAccessibleName(QStringLiteral("Экспертная оценка: ") + title);
    memo->setAccessibleName(QStringLiteral("Краткий комментарий: ") + title);
    QObject::connect(score, &QComboBox::currentTextChanged, score, [score] { score->setStyleSheet(QString()); });
    setHint(score, QStringLiteral("Экспертная оценка за выполненное задание"));
    score->setObjectName(QStringLiteral("Estimate_") + id);
    // the box and its maximum beside it: "из N"
    auto *scoreRow = new QWidget(sheet);
    auto *rowLayout = new QHBoxLayout(scoreRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    score->setParent(scoreRow);
    rowLayout->addWidget(score, 1);
    auto *outOf = plainLabel(sane ? QStringLiteral("из %1").arg(max) : maximumRefused(def.max), scoreRow);
    outOf->setWordWrap(!sane);
    outOf->setObjectName(QStringLiteral("maxEstimate_") + id);
    rowLayout->addWidget(outOf);
    onTop(scoreRow, QStringLiteral("scoreRow_") + id);

    auto *comment1 = captionFor(score, QStringLiteral("Экспертная оценка:"), sheet);
    comment1->setWordWrap(true);
    onTop(comment1, QStringLiteral("comment1_") + id);

    auto *caption = plainLabel(title, sheet);
    caption->setAlignment(Qt::AlignCenter);
    caption->setWordWrap(true);
    QPalette link = caption->palette();   // blue on light palettes, light on dark ones
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        link.setColor(group, QPalette::WindowText, link.color(group, QPalette::Link));
    caption->setPalette(link);
    caption->setCursor(Qt::PointingHandCursor);
    setHint(caption, QStringLiteral("Задание для экспертного оценивания: ") + title);
    c.titleCut = title.size() < def.title.size();
    if (c.titleCut)
        caption->setToolTip(QStringLiteral("Щёлкните, чтобы прочитать задание целиком"));
    onTop(caption, QStringLiteral("title_") + id);

    c.score = score;
    c.memo = memo;
    c.title = caption;
    return c;
}
