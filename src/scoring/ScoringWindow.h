#pragma once
#include <QDateTime>
#include <optional>

#include "data/CheckedCopies.h"
#include "data/ScoringData.h"
#include "scoring/CompleteSaves.h"
#include "scoring/SheetPanel.h"
#include "scoring/ProgressLine.h"
#include "scoring/SheetReader.h"
#include "widgets/ChildWindow.h"
#include "widgets/Grid.h"
#include "widgets/ScanPane.h"

class QCompleter;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QScrollArea;
class QSplitter;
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

    class WorkListPane *list = nullptr;   // the works to score, with the counts above
    Grid *works = nullptr;                // the list's grid
    SheetPanel *sheet = nullptr;
    ScanPane *scanPane = nullptr;
    QSplitter *panes = nullptr;
    QProgressBar *progressBar = nullptr;
    class ScoringTools *tools = nullptr;   // the commands beyond the sheet, beside "Закрыть"
    ProgressLine *progressLabel = nullptr;   // "Оценено X из Y"
    // the sheet's parts, by their old names
    QScrollArea *sheetArea = nullptr;
    QPushButton *saveButton = nullptr;
    QLabel *workLabel = nullptr;
    QLabel *draftLabel = nullptr;
    QLabel *totalLabel = nullptr;
    QLabel *copiesLabel = nullptr;
    QLabel *oversizedLabel = nullptr;

    void openWork(int step);    // the next (1) or previous (-1) work of the list, focus in its sheet
    void reload();
    void save();
    void saveComplete();   // every listed work whose draft is a whole sheet
    DraftStore *drafts() const;
    QCompleter *commentList() const;
    int sheetWork() const { return m_workId; }   // 0: no sheet on screen
    int sheetReadAhead() const { return m_reader->aheadWork(); }   // the next work's sheet, read; 0: none yet

protected:
    void aboutToClose() override;
    bool event(QEvent *event) override;

private:
    QHBoxLayout *buildBottom();
    void bindKeys();
    void bindDrafts(int period);
    void showList(const ListRead &list);
    void readListedScans(bool followServer);
    void updateProgress();
    void workChosen();
    void showSheet(const SheetReader::Sheet &read);
    void setSheet(int workId);
    void clearSheet();
    void prefetchNext();
    int stepRow(const ScoringData::WorkRows &rows, int from, int step) const;
    void fillFromDraft();
    void sheetEdited();
    void openInstead(int next);
    void recordStored(const CompleteSaves::Stored &stored, int expert, const QString &original);

    SheetReader *m_reader = nullptr;
    class DraftAutosave *m_drafts = nullptr;
    class TaskByTask *m_byTask = nullptr;
    int m_workId = 0;
    int m_sheetExpert = -1;       // who was logged in when the sheet was built
    QString m_prefix;             // of the work on screen
    QDateTime m_draftRestored;    // when the sheet on screen came from a draft
    bool m_saving = false;        // a save is waiting for the server
};
