#pragma once
#include <QHash>
#include <QObject>
#include <QString>

#include "scoring/SheetPanel.h"

class QAction;
class DraftAutosave;
class ScanPane;
struct WorkScan;
class WorkListPane;

// "По заданию": one task across the listed works, one rubric held in mind. The expert picks the
// task (Ctrl+T or the button from the task the focus is in, the list over the sheet, Alt+digit);
// each work then shows that task's score and comment alone, its scan at the page where the task
// was found on the previous work of the discipline. What is typed goes into the work's draft as
// on the whole sheet, so the whole sheet shows it all. The choice is kept per discipline.
class TaskByTask : public QObject {
    Q_OBJECT
public:
    TaskByTask(SheetPanel *sheet, ScanPane *scan, DraftAutosave *drafts, WorkListPane *list, QAction *toggle);

    void toggle();
    // A work of the discipline whose files are named `prefix` is about to open in place of the
    // one on screen: its task alone as the discipline had it, its scan at the page remembered.
    void opening(const QString &prefix);
    // Its sheet is on screen: how many listed works of the discipline have the task scored.
    void shown(int work, int expert);
    void edited();   // the sheet on screen typed: the count follows
    // The next work's scan read ahead, at the page the task was last found on: where it will open.
    void readAhead(const WorkScan &scan);
    // Whether Ctrl+Up / Ctrl+Down pass over a work of that discipline: one task alone goes
    // through the works of its own discipline.
    bool passesOver(const QString &prefix) const { return m_sheet->onlyTask() > 0 && prefix != m_prefix; }

signals:
    void nextChanged();   // one task alone began or ended: the work after this one is another

private:
    void chosen(int ordinal);   // the task alone, or 0
    void count();
    void showCount();
    QString pageKey(int ordinal) const { return m_prefix + QLatin1Char('\n') + QString::number(ordinal); }

    SheetPanel *m_sheet;
    ScanPane *m_scan;
    DraftAutosave *m_drafts;
    WorkListPane *m_list;
    QAction *m_toggle;
    QString m_prefix;             // of the work on screen
    bool m_on = false;            // one task alone
    int m_work = 0;
    int m_expert = 0;
    int m_othersDone = 0;         // listed works of the discipline, but the one on screen, with the task scored
    int m_listed = 0;             // listed works of the discipline
    QHash<QString, int> m_pages;  // discipline and task -> the page of the scan it was last found on
};
