#pragma once
#include <QLabel>

#include "data/ScoringData.h"

// "Оценено X из Y" over the works list, and under it the same for the discipline of the work
// on screen. The counts are read off the window's thread: the line shows the last ones it knows
// until then, and an answer older than what it has learnt since is passed over.
class ProgressLine : public QLabel {
    Q_OBJECT
public:
    ProgressLine(QWidget *parent, const QString &logTitle);
    // The counts read again; work: the one on screen (0: none), its discipline's files named prefix.
    void read(int expert, int work, const QString &prefix);
    // A save stored the sheet on screen, which has left it: one more scored, whatever is still coming.
    void counted();

private:
    void showCounts();
    QString m_logTitle;
    ScoringData::Progress m_expert, m_discipline;
    int m_work = 0;
    QString m_prefix;
    int m_asked = 0;   // the last count asked for (or learnt since)
};
