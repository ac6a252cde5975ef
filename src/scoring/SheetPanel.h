#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include "data/DraftStore.h"
#include "data/ScoreSheet.h"

class QComboBox;
class QCompleter;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class CommentList;
class CopiesLine;
class Memo;

// The score sheet of one work: its header, the draft notice, a score box and a comment box per
// task, the running total, the checked copies' line and the save button. It knows the sheet's
// rules (ScoreSheet) and its keys; what is done with the sheet (reading, saving, drafts) is the
// window's.
class SheetPanel : public QWidget {
    Q_OBJECT
public:
    explicit SheetPanel(QWidget *parent);

    QScrollArea *area = nullptr;        // the tasks, scrolled
    QLabel *workLabel = nullptr;        // names the work whose sheet is shown
    QLabel *draftLabel = nullptr;       // "Восстановлен несохранённый черновик от …", on its own line
    QLabel *totalLabel = nullptr;       // "Итого: N из M"
    CopiesLine *copiesLabel = nullptr;  // checked copies waiting, and why one was not made
    QLabel *oversizedLabel = nullptr;   // in the sheet's place: a work with more tasks than a sheet holds
    QPushButton *saveButton = nullptr;  // "Сохранить"
    QWidget *taskRow = nullptr;         // "По заданию": the task chosen, and how far it has got
    QComboBox *taskChoice = nullptr;
    QLabel *taskProgressLabel = nullptr;

    // The tasks in the order they are checked (descending id; on screen the other way round).
    // More than a sheet holds is damaged data: refused with a line in the sheet's place (false).
    bool show(const QList<ScoreSheet::Task> &tasks);
    void clear();   // no sheet; also the header and the total
    void fill(const QList<DraftTask> &typed);   // a kept draft back on the sheet, as typed then
    int oversized() const { return m_oversized; }   // the tasks of a sheet refused; 0: none
    QString oversizedText() const;
    bool isEmpty() const { return m_tasks.isEmpty(); }

    const ScoreSheet &rules() const { return m_rules; }
    QStringList comments() const;   // as typed, in the tasks' order
    // The first task that cannot be stored, brought into view and framed, with the reason told.
    bool check();
    void refuseComment(qsizetype task, const QString &refusal);   // by the tasks' order
    void updateTotal();

    // The score box of the task shown ordinal-th (from 1); with one task shown alone, that
    // task is shown alone instead.
    void focusTask(int ordinal);
    void focusFirst();   // the first task, or the one shown alone
    // "По заданию": only the task shown ordinal-th, the others hidden (0: the whole sheet; also
    // when the sheet has fewer tasks). Kept from sheet to sheet.
    void showOnly(int ordinal);
    int onlyTask() const { return m_only; }
    int focusedTask() const;   // the ordinal of the task the focus is in; 0: none
    int taskId(int ordinal) const;   // 0: none
    // Tab goes from `before` task by task as shown: score, comment; then "Сохранить".
    void chainTabs(QWidget *before);
    // The expert's earlier comments on the task of this comment box, most used first, in a list
    // under the cursor filtered by what the box holds; Enter puts one in (Ctrl+Space).
    void offerComments(Memo *memo);
    CommentList *commentList() const { return m_comments; }
    static QString keyList();

signals:
    void edited();                  // a score or a comment typed (not filled from a draft)
    void pageKey(bool forward);     // PageDown / PageUp in a score box: the scan's pages
    void onlyChanged(int ordinal);  // the expert chose another task alone, or the whole sheet

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Task {
        int id;
        int max;
        QComboBox *score;
        Memo *memo;
        QList<QWidget *> widgets;   // all of it, title to bar, in the sheet
        QString title;              // as stored
    };
    const Task *taskOf(const QWidget *control) const;
    void markRefused(QWidget *box);
    void changed();
    void applyOnly();
    void chooseOnly(int ordinal);   // showOnly, told

    QVBoxLayout *m_sheet = nullptr;
    QList<Task> m_tasks;
    ScoreSheet m_rules;
    QHash<const QObject *, QString> m_wholeTitles;   // a cut title's caption -> the whole title
    CommentList *m_comments = nullptr;
    int m_oversized = 0;
    int m_only = 0;
    bool m_someHidden = false;   // tasks hidden by showOnly
    bool m_filling = false;
};
