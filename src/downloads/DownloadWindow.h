#pragma once
#include "widgets/ChildWindow.h"
#include "widgets/LookupCombo.h"
#include "widgets/Grid.h"

class QProgressBar;

// Saving the scanned works of a discipline into a folder beside the program.
class DownloadWindow : public ChildWindow {
    Q_OBJECT
public:
    explicit DownloadWindow(QWidget *parent = nullptr);

    LookupCombo *disciplines;
    Grid *works;
    QPushButton *saveChosenButton;   // "Сохранить выбранные"
    QPushButton *saveAllButton;   // "Сохранить ВСЕ"
    QProgressBar *countBar, *bytesBar;

    void reload();
    void saveChosen();
    void saveAll();

private:
    void download(const QList<int> &rows);
    void showCount();
};

