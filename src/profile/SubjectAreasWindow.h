#pragma once
#include "widgets/ChildWindow.h"
#include "data/ExpertSession.h"

class QCheckBox;
class QScrollArea;
class QToolButton;

// The expert's subject areas: one check box per subject area, saved as a whole.
class SubjectAreasWindow : public ChildWindow {
    Q_OBJECT
public:
    explicit SubjectAreasWindow(QWidget *parent = nullptr);

    QScrollArea *areaScroll = nullptr;
    QToolButton *selectAllButton = nullptr;   // select all
    QToolButton *clearAllButton = nullptr;   // clear all
    QPushButton *saveButton = nullptr;        // save

    QList<QCheckBox *> checkBoxes() const;
    void buildCheckBoxes(const QList<QPair<int, QString>> &areas);
    void tickChosen(const QList<int> &chosen);
    void setAllChecked(bool state);
    bool anyChecked() const;
    QList<int> chosenIds() const;   // the ticked subject areas
    void clearCheckBoxes();
    void save();

protected:
    void aboutToClose() override { clearCheckBoxes(); }

private:
    QWidget *m_list = nullptr;
    QList<QPair<QCheckBox *, int>> m_boxes;   // each box with its subject area's id
    int m_expert = ExpertSession::current().expertId;   // whose choice the ticks show
};

