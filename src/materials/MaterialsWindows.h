#pragma once
#include "widgets/ChildWindow.h"
#include "widgets/LookupCombo.h"
#include "widgets/Grid.h"

// Methodology materials of every period and discipline; a document opens from the file server.
class MethodologyWindow : public ChildWindow {
    Q_OBJECT
public:
    explicit MethodologyWindow(QWidget *parent = nullptr);
    Grid *documents;
    QPushButton *viewButton;   // "Просмотр"
    void viewDocument();
};

// Measuring materials of one of the expert's disciplines.
class MeasuringWindow : public ChildWindow {
    Q_OBJECT
public:
    explicit MeasuringWindow(QWidget *parent = nullptr);
    LookupCombo *disciplines;
    Grid *documents;
    QPushButton *viewButton;   // "Просмотр"
    void reload();
    void viewDocument();
};

