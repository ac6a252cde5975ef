/*
 * Keeps one work's scores and comments as typed text, keyed by task id, and judges them only when
 * asked. Edits arrive through setScore, setComment or fill; score parses the text, and the total,
 * the checks and the rows to store all rest on that one reading. A second record, which tasks were
 * ever given a score, tells a starting "0" from a "0" that was entered.
 */
#include "data/ScoreSheet.h"

namespace {
constexpr int kMaxScoreText = 16;   // what a score box takes, whatever a drafts file holds
}

ScoreSheet::ScoreSheet(QList<Task> tasks) : m_tasks(std::move(tasks))
{
    // an empty comment is an empty text, never a null one: it is stored as '' as the box gives it
    for (qsizetype i = 0; i < m_tasks.size(); ++i)
        m_index.insert(m_tasks[i].id, i);
    for (const Task &t : std::as_const(m_tasks)) {
        m_scores.insert(t.id, QStringLiteral("0"));
        m_comments.insert(t.id, QStringLiteral(""));
    }
}

const ScoreSheet::Task *ScoreSheet::find(int task) const
{
    const auto at = m_index.constFind(task);
    return at == m_index.cend() ? nullptr : &m_tasks[*at];
}

void ScoreSheet::setScore(int task, const QString &typed)
{
    // An unknown id is dropped, so the hashes never gain a task that the sheet lacks.
    if (!find(task))
        return;
    m_scores.insert(task, typed);
    // Text that is no valid score still counts as touched; score judges it later.
    m_touched.insert(task);
}

void ScoreSheet::setComment(int task, const QString &text)
{
    if (find(task))
        m_comments.insert(task, text.isNull() ? QStringLiteral("") : text);
}

std::optional<int> ScoreSheet::score(int task) const
{
    const Task *t = find(task);
    if (!t)
        return std::nullopt;
    bool ok = false;
    const int value = m_scores.value(task).trimmed().toInt(&ok);
    // With a maximum of 5, " 4 " gives 4, while "6", "-1" and "" give no score.
    if (!ok || value < 0 || value > maxOf(*t))
        return std::nullopt;
    return value;
}

int ScoreSheet::total() const
{
    int sum = 0;
    for (const Task &t : m_tasks)
        sum += score(t.id).value_or(0);
    return sum;
}

QString ScoreSheet::totalText(int total, int maximum)
{
    return QStringLiteral("Итого: %1 из %2").arg(total).arg(maximum);
}

int ScoreSheet::maximum() const
{
    int sum = 0;
    for (const Task &t : m_tasks)
        sum += maxOf(t);
    return sum;
}

bool ScoreSheet::wantsComment(int task) const
{
    const Task *t = find(task);
    const std::optional<int> s = score(task);
    return t && m_touched.contains(task) && s && *s < maxOf(*t) && m_comments.value(task).isEmpty();
}

bool ScoreSheet::isDone(int task) const
{
    const Task *t = find(task);
    const std::optional<int> s = score(task);
    // The maximum is checked first because maxOf turns a damaged one into 0: at 2000, a plain "0"
    // would otherwise pass as full marks.
    return t && hasSaneMaximum(*t) && s && (*s >= maxOf(*t) || !m_comments.value(task).isEmpty());
}

std::optional<ScoreSheet::Refusal> ScoreSheet::firstRefusal() const
{
    for (const Task &t : m_tasks)
        if (!hasSaneMaximum(t))
            return Refusal{t.id, Rule::Maximum};
    for (const Task &t : m_tasks) {
        const std::optional<int> s = score(t.id);
        if (!s)
            return Refusal{t.id, Rule::Range};
        if (*s < maxOf(t) && m_comments.value(t.id).isEmpty())
            return Refusal{t.id, Rule::Comment};
    }
    return std::nullopt;
}

std::optional<ScoreSheet::Refusal> ScoreSheet::firstGap() const
{
    // Checked before the refusals, since an untouched "0" that has a comment would pass them.
    for (const Task &t : m_tasks)
        if (!m_touched.contains(t.id))
            return Refusal{t.id, Rule::Unscored};
    return firstRefusal();
}

QList<TaskScore> ScoreSheet::rows() const
{
    QList<TaskScore> out;
    // An unreadable score would become 0 here, so firstRefusal has to come back empty beforehand.
    for (const Task &t : m_tasks)
        out.append({t.id, score(t.id).value_or(0), m_comments.value(t.id)});
    return out;
}

QList<DraftTask> ScoreSheet::draftTasks() const
{
    QList<DraftTask> out;
    // The raw text is kept, so a score that does not parse survives in the draft.
    for (const Task &t : m_tasks)
        out.append({t.id, m_scores.value(t.id), m_comments.value(t.id)});
    return out;
}

void ScoreSheet::fill(const QList<DraftTask> &tasks, int maxComment)
{
    for (const DraftTask &d : tasks) {
        if (!find(d.task))
            continue;
        setScore(d.task, d.score.left(kMaxScoreText));
        setComment(d.task, d.comment.left(maxComment));
    }
}
