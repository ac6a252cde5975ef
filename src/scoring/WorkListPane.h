#pragma once
#include <QSet>
#include <QWidget>
#include <functional>

#include "data/ScoringData.h"

class Grid;
class ProgressLine;

// The left pane of the scoring window: "Оценено X из Y" over the list of the works the expert has
// still to score. The list is read off the window's thread; a saved work leaves it without a read,
// and a list that differs on the server (works assigned or taken away meanwhile) is read again
// with the expert's row kept.
class WorkListPane : public QWidget {
    Q_OBJECT
public:
    WorkListPane(QWidget *parent, const QString &logTitle);

    Grid *works = nullptr;
    ProgressLine *progress = nullptr;

    // Once its columns have their widths, the pane takes what they want from the pane beside it
    // in the splitter (when that one keeps room enough): a cut "Код работы" helps nobody.
    void widenFromNext(class QSplitter *splitter);

    ScoringData::WorkRows rows() const;
    int currentRow() const;   // -1: none, or outside the rows held
    void setCurrentRow(int row);
    int rowAfter(int work) const;   // the work below it as shown (above, for the last); 0: none other
    // The work's row made current (the first row when it is not listed); false: the list is empty.
    bool select(int work);

    void show(const ListRead &list);
    // The rows held moving while the sheet stays as it is (a saved work leaving, a list read
    // again): `chosen` is not told of them.
    bool moving() const { return m_moving; }
    void takeOff(int work);   // a saved work leaves the rows held; a list still coming is passed over
    // `listed`: what the server lists now. When it differs from what is shown, the list is read
    // again and shown, the row kept, if `settled` still holds by then.
    void follow(int expert, const QSet<int> &listed, const std::function<bool()> &settled);

signals:
    void chosen();     // the current row moved or was clicked: its sheet is wanted
    void relisted();   // read again from the server: the counts may have moved too

private:
    QString m_logTitle;
    bool m_moving = false;
    int m_asked = 0;   // the last read of the list asked for (or taken in since)
};
