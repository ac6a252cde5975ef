#pragma once
#include <QDialog>
#include <QList>

#include "data/ScoringFigures.h"

class QLabel;
class QTableWidget;

// "Моя статистика": the expert's scoring of each task beside the other experts' of the same
// discipline, read in the background, with a bar per task and the tasks where the expert's hand
// stands apart marked. A dialog of its own, beside the scoring window; Esc closes it.
class FiguresWindow : public QDialog {
    Q_OBJECT
public:
    FiguresWindow(int expert, QWidget *parent);

    QTableWidget *table = nullptr;
    QLabel *stateLabel = nullptr;   // reading, nothing to compare yet, or why it could not be read

    // the columns, by what they show: the expert's figure beside the others' of each
    enum Column { Title, Maximum, Bars, Mark, MineWorks, OtherWorks, MineMean, OtherMean, OtherSpread, MineFull, OtherFull,
                  MineZero, OtherZero, ColumnCount };

private:
    void showFigures(const QList<ScoringFigures::Task> &figures);
};
