#pragma once
#include <QToolBar>
#include <functional>

// The scoring window's commands beyond the sheet on screen, as buttons beside "Закрыть", each with
// its key anywhere in the window: "По заданию" and "Сохранить заполненные" (the window's), and
// "Моя статистика".
class ScoringTools : public QToolBar {
    Q_OBJECT
public:
    ScoringTools(QWidget *window, const std::function<void()> &byTask, const std::function<void()> &saveComplete);

    QAction *byTask = nullptr;   // checked while one task is shown alone

    // A command with its key, in the window's keys (wherever the focus is in it) and on a button.
    QAction *addCommand(const QString &text, const QKeySequence &key, const char *name, const std::function<void()> &command);

private:
    QWidget *m_window;
};
