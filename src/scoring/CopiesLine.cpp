/*
 * Turns the queue of checked copies and the last failures into the text of one label. copyOf
 * gathers what a copy is made of, make hands it over and, once it is made, starts a send. Outcomes
 * come back through callbacks and signals, and showCopies rebuilds the whole text from the shared
 * queue and the two notes kept here.
 */
#include "scoring/CopiesLine.h"

#include <QPointer>

#include "data/EventLog.h"

CopiesLine::CopiesLine(QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("LabelCopies"));
    setTextFormat(Qt::PlainText);   // reasons quote the server
    setWordWrap(true);
    hide();
    CheckedCopies &copies = CheckedCopies::get();
    connect(&copies, &CheckedCopies::changed, this, &CopiesLine::showCopies);
    connect(&copies, &CheckedCopies::sendEnded, this, [this](const Outcome &outcome) {
        // the last try went through: the failure before it is over
        m_sendFailure = outcome.ok() ? QString() : QStringLiteral("Последняя попытка отправки не удалась: ") + outcome.failure;
        showCopies();
    });
    showCopies();
}

void CopiesLine::notMade(const QString &why)
{
    m_copyNote = why;
    showCopies();
}

std::optional<CheckedCopies::Copy> CopiesLine::copyOf(int work, int expert, const std::optional<ScoringData::WorkOwner> &owner,
                                                      const QString &original, const QList<ScanMark> &marks, const ScoreSheet &sheet)
{
    if (!owner || original.isEmpty()) {
        notMade(QStringLiteral("Проверенная копия не создана: скан работы недоступен."));
        return std::nullopt;
    }
    return CheckedCopies::Copy{work, expert, owner->discipline, owner->participant, original, marks,
                               CheckedCopies::scorePage(owner->disciplineName, owner->participant, owner->classStudy, sheet)};
}

void CopiesLine::make(const CheckedCopies::Copy &copy, int net)
{
    // The guarded pointer allows for the label being gone when the outcome comes: a failure is
    // still logged and a finished copy still sent, and only the note on the label is skipped.
    QPointer<CopiesLine> self(this);
    CheckedCopies::get().make(copy, [self, net, code = copy.participant](const Outcome &outcome) {
        if (!outcome.ok()) {
            const QString &failure = outcome.failure;
            EventLog::write(QStringLiteral("Проверенные копии"), QStringLiteral("Не создана для работы ") + QString::number(code) + QStringLiteral(": ") + failure);
            if (self)
                self->notMade(QStringLiteral("Проверенная копия работы %1 не создана: %2. Оценки сохранены.").arg(code).arg(failure));
            return;
        }
        CheckedCopies::get().sendPending(net);
    });
}

void CopiesLine::showCopies()
{
    const int waiting = CheckedCopies::get().pending();
    QStringList lines;
    if (waiting > 0)
        lines << QStringLiteral("Проверенные копии ожидают отправки: ") + QString::number(waiting);
    // A send failure is told only beside a waiting queue; with nothing waiting it is kept but not
    // shown.
    if (!m_sendFailure.isEmpty() && waiting > 0)
        lines << m_sendFailure;
    if (!m_copyNote.isEmpty())
        lines << m_copyNote;
    lines << CheckedCopies::get().refusals();
    setText(lines.join(u'\n'));
    // With no lines left the label hides and gives its room back to the layout.
    setVisible(!lines.isEmpty());
}
