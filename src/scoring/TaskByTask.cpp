#include "scoring/TaskByTask.h"

#include <QAction>
#include <QLabel>
#include <QSettings>
#include <QUrl>

#include "data/ScoreSheet.h"
#include "scoring/DraftAutosave.h"
#include "scoring/SheetPanel.h"
#include "scoring/TaskControls.h"
#include "scoring/WorkListPane.h"
#include "widgets/ScanPane.h"

namespace {
// the discipline's prefix is the database's: kept as one key whatever it holds
QString settingsKey(const QString &prefix)
{
    return QStringLiteral("estimate/byTask/") + QString::fromLatin1(QUrl::toPercentEncoding(prefix));
}
} // namespace

TaskByTask::TaskByTask(SheetPanel *sheet, ScanPane *scan, DraftAutosave *drafts, WorkListPane *list, QAction *toggle)
    : QObject(sheet), m_sheet(sheet), m_scan(scan), m_drafts(drafts), m_list(list), m_toggle(toggle)
{
    m_toggle->setCheckable(true);
    connect(m_sheet, &SheetPanel::onlyChanged, this, &TaskByTask::chosen);
}

void TaskByTask::toggle()
{
    if (m_work <= 0) {   // no sheet to take a task from
        m_toggle->setChecked(m_on);
        return;
    }
    // from the task the focus is in; back to the whole sheet, the focus stays in the task
    const int alone = m_sheet->onlyTask();
    const int ordinal = alone > 0 ? 0 : std::max(m_sheet->focusedTask(), 1);
    m_sheet->showOnly(ordinal);
    chosen(m_sheet->onlyTask());
    m_sheet->focusTask(alone > 0 ? alone : ordinal);
}

void TaskByTask::chosen(int ordinal)
{
    const bool was = m_on;
    m_on = ordinal > 0;
    m_toggle->setChecked(m_on);   // a click or the key has checked it already; Alt+digit and a refusal not
    if (m_on != was)
        emit nextChanged();
    if (!m_prefix.isEmpty())
        QSettings().setValue(settingsKey(m_prefix), ordinal);
    count();
}

void TaskByTask::opening(const QString &prefix)
{
    const int leaving = m_sheet->onlyTask();
    if (m_work > 0 && leaving > 0)
        m_pages.insert(pageKey(leaving), std::max(m_scan->view()->currentPage(), 0));
    m_prefix = prefix;
    m_work = 0;
    const int ordinal = QSettings().value(settingsKey(prefix), 0).toInt();
    m_sheet->showOnly(ordinal);
    m_on = ordinal > 0;
    m_toggle->setChecked(m_on);
    m_scan->view()->openNextAt(ordinal > 0 ? m_pages.value(pageKey(ordinal), 0) : 0);
}

void TaskByTask::readAhead(const WorkScan &scan)
{
    // the next is of this discipline with one task alone (Ctrl+Down passes over the others')
    const int ordinal = m_sheet->onlyTask();
    m_scan->prefetch(scan, ordinal > 0 ? m_pages.value(pageKey(ordinal), 0) : 0);
}

void TaskByTask::shown(int work, int expert)
{
    m_work = work;
    m_expert = expert;
    count();
}

// The other works' drafts are read once a sheet shows (this computer's file, a few rows a work);
// the work on screen counts as typed.
void TaskByTask::count()
{
    m_othersDone = m_listed = 0;
    const int task = m_sheet->taskId(m_sheet->onlyTask());
    if (m_work <= 0 || task == 0) {
        showCount();
        return;
    }
    const ScoringData::WorkRows rows = m_list->rows();
    for (int row = 0; row < rows.count(); ++row) {
        if (rows.prefix(row) != m_prefix)
            continue;
        ++m_listed;
        const int work = rows.workId(row);
        if (work == m_work)
            continue;
        ScoreSheet kept(m_sheet->rules().tasks());   // one discipline, one sheet of tasks
        if (const std::optional<Draft> draft = m_drafts->load(work, m_expert))
            kept.fill(draft->tasks, kCommentLength);
        m_othersDone += kept.isDone(task) ? 1 : 0;
    }
    showCount();
}

void TaskByTask::edited()
{
    if (m_sheet->onlyTask() > 0)
        showCount();
}

void TaskByTask::showCount()
{
    const int ordinal = m_sheet->onlyTask();
    const int task = m_sheet->taskId(ordinal);
    if (task == 0) {
        m_sheet->taskProgressLabel->clear();
        return;
    }
    const int done = m_othersDone + (m_sheet->rules().isDone(task) ? 1 : 0);
    m_sheet->taskProgressLabel->setText(QStringLiteral("задание %1: оценено %2 из %3").arg(ordinal).arg(done).arg(m_listed));
}
