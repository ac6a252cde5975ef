#pragma once
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <memory>
#include <optional>

#include "data/CheckedCopies.h"

#include "data/ScoreSheet.h"
#include "data/ScoringData.h"
#include "widgets/ScanPane.h"
#include "widgets/ChildWindow.h"
#include "widgets/Grid.h"
#include "widgets/Memo.h"

class QCompleter;
class QHBoxLayout;
class QComboBox;
class QLabel;
class QProgressBar;
class QScrollArea;
class QSplitter;
class QTimer;
class QVBoxLayout;
class DraftStore;
class ScanPane;

// Scoring: the expert's unscored works on the left, the selected work's scan in the middle, its
// score sheet on the right; a save stores one result per task and marks the work, all or
// nothing. Everything can be done from the keyboard, and what is typed is kept as a local draft
// until it is saved.
class ScoringWindow : public ChildWindow {
    Q_OBJECT
public:
    explicit ScoringWindow(QWidget *parent = nullptr);
    ~ScoringWindow() override;

    Grid *works = nullptr;
    QScrollArea *sheetArea = nullptr;
    QPushButton *saveButton = nullptr;        // "Сохранить"
    QLabel *workLabel = nullptr;           // names the work whose sheet is shown
    QLabel *draftLabel = nullptr;          // "Восстановлен несохранённый черновик от …", on its own line
    QProgressBar *progressBar = nullptr;
    QLabel *progressLabel = nullptr;       // "Оценено X из Y"
    QLabel *totalLabel = nullptr;          // "Итого: N из M"
    QLabel *copiesLabel = nullptr;         // "Проверенные копии ожидают отправки: N", and why one was not made
    QLabel *oversizedLabel = nullptr;      // in the sheet's place: a work with more tasks than a sheet holds
    ScanPane *scanPane = nullptr;
    QSplitter *panes = nullptr;

    static QString keyList();
    void openWork(int step);    // the next (1) or previous (-1) work of the list, focus in its sheet
    void focusFirstScore();
    void updateTotal();
    void updateProgress();
    std::optional<CheckedCopies::Copy> checkedCopy(int work, const std::optional<ScoringData::WorkOwner> &owner);
    void makeCheckedCopy(const CheckedCopies::Copy &copy);
    void showCopies();
    DraftStore *drafts() const;

    void reload();
    void readListedScans(bool followServer);
    void followServerList(const QSet<int> &listed);
    void workChosen();
    void showProgress();
    void showSheet(int workId);
    void clearSheet();
    void save();
    void focusTask(int ordinal);   // the score box of the task shown ordinal-th (from 1)
    // The expert's earlier comments on the task of this comment box, most used first, in a list
    // under the cursor filtered by what the box holds; Enter puts one in (Ctrl+Space).
    void offerComments(Memo *memo);
    QCompleter *commentList() const;
    int sheetWork() const { return m_workId; }   // 0: no sheet on screen
    int sheetReadAhead() const { return m_ahead.work; }   // the next work's sheet, read; 0: none yet

protected:
    void aboutToClose() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    // the constructor's steps
    QWidget *buildList(QWidget *parent);
    QWidget *buildSheet(QWidget *parent);
    QHBoxLayout *buildBottom();
    void bindKeys();
    void bindDrafts();
    void bindComments();
    // One task of the sheet on screen and its controls.
    struct Task {
        int id;
        int max;
        QComboBox *score;
        Memo *memo;
        QList<QWidget *> widgets;   // all of it, title to bar, in the sheet
        QString title;              // as stored
    };
    const Task *taskOf(const QWidget *control) const;
    void setSheet(int workId);
    bool checkSheet();
    void markRefused(QWidget *box);
    int m_sheetExpert = -1;   // who was logged in when the sheet was built
    QVBoxLayout *m_sheet = nullptr;
    int m_oversized = 0;   // the tasks of a work refused as a sheet (damaged data); 0: none
    int m_workId = 0;
    bool m_leavingList = false;   // the saved work's row is leaving the list
    bool m_saving = false;        // a save is waiting for the server
    int m_saves = 0;              // sheets stored from this window
    ScoringData::Progress m_expertProgress, m_disciplineProgress;   // as last read, or followed since
    QList<Task> m_tasks;   // in the query's order: descending id; on screen the other way round
    void sheetEdited();
    void fillFromDraft();
    class DraftAutosave *m_drafts = nullptr;
    bool m_filling = false;     // the sheet is being filled, not typed
    QDateTime m_draftRestored;  // when the sheet on screen came from a draft
    ScoreSheet m_rules;         // the sheet's scores and comments as typed, and their rules
    QString m_prefix;           // of the work on screen
    QHash<const QObject *, QString> m_wholeTitles;   // a cut title's caption -> the whole title
    class CommentList *m_comments = nullptr;   // the earlier comments: read with the sheet
    using TaskDef = ScoreSheet::Task;
    void prefetchNext();
    struct Ahead {
        int work = 0;
        QList<TaskDef> tasks;
        WorkScan scan;
        std::optional<QHash<int, QStringList>> comments;   // the expert's earlier ones on its tasks
    } m_ahead;   // the work read ahead: the next one in the list
    void readSheet(int work);
    int m_aheadAsked = 0;     // the work being read ahead, until it arrives
    QHash<int, WorkScan> m_listedScans;   // the listed works' scans, read with the list
    int m_progressAsked = 0;  // the last count asked for (or learnt since)
    QString m_copyNote;      // why the last checked copy was not made
    QString m_sendFailure;   // why the last try to send a queued copy failed, until one goes through
};

