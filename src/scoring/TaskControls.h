#pragma once
#include <QList>
#include <QString>

#include "data/ScoreSheet.h"

class QComboBox;
class QLabel;
class QWidget;
class Memo;

constexpr int kCommentLength = 500;   // what a task's comment box takes

// One task of the score sheet: its title, the score box with its maximum beside it, the comment
// box and the bar under it. They are made as separate widgets of the sheet, bottom up, so that
// the sheet lays a thousand tasks out in one pass; each is named by the task's id.
struct TaskControls {
    QList<QWidget *> bottomUp;   // bar, comment box, its caption, score row, its caption, title
    QComboBox *score = nullptr;
    Memo *memo = nullptr;
    QLabel *title = nullptr;
    bool titleCut = false;       // the title is shown cut: the whole one on a click
};
TaskControls makeTaskControls(const ScoreSheet::Task &task, QWidget *sheet);

// What the sheet says of a task whose stored maximum is damaged: it cannot be scored.
QString maximumRefused(int max);
