/*
 * Shows how many of the assigned works are scored, for the expert and for the discipline on
 * screen. read starts a background count, counted adjusts the held figures at once, and a request
 * number raised by both decides whether an answer is still wanted when it arrives.
 */
#include "scoring/ProgressLine.h"

#include "data/DataReader.h"
#include "data/EventLog.h"

ProgressLine::ProgressLine(QWidget *parent, const QString &logTitle)
    : QLabel(parent), m_logTitle(logTitle)
{
    setObjectName(QStringLiteral("LabelProgress"));
    setTextFormat(Qt::PlainText);   // the prefix is the database's
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    setWordWrap(true);
}

void ProgressLine::read(int expert, int work, const QString &prefix)
{
    using Counts = std::pair<ScoringData::Progress, ScoringData::Progress>;
    m_work = work;
    m_prefix = prefix;
    const int asked = ++m_asked;
    DataReader::read<Counts>(
        this,
        [expert, work] {
            return Counts{ScoringData::expertProgress(expert), work > 0 ? ScoringData::disciplineProgress(expert, work) : ScoringData::Progress{}};
        },
        [this, asked](const Counts &counts) {
            // If request 5 is made while 4 is under way, answer 4 is dropped whether it comes
            // before or after answer 5.
            if (asked != m_asked)
                return;
            m_expert = counts.first;
            m_discipline = counts.second;
            showCounts();
        },
        [this](const Outcome &outcome) { EventLog::write(m_logTitle, QStringLiteral("Счётчики оценённых работ не прочитаны: ") + outcome.failure); });
}

void ProgressLine::counted()
{
    ++m_asked;   // newer than any count still coming
    ++m_expert.scored;
    // Zero takes the discipline's line away until the next read, since its count is not raised
    // here.
    m_work = 0;
    showCounts();
}

void ProgressLine::showCounts()
{
    const auto text = [](ScoringData::Progress p) { return QStringLiteral("%1 из %2").arg(p.scored).arg(p.assigned); };
    QString line = QStringLiteral("Оценено ") + text(m_expert);
    if (m_work > 0)
        line += QStringLiteral("\n") + m_prefix + QStringLiteral(": оценено ") + text(m_discipline);
    setText(line);
}
