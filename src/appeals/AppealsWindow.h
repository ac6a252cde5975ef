#pragma once
#include "widgets/ChildWindow.h"
#include "widgets/LookupCombo.h"
#include "widgets/Memo.h"
#include "data/AppealsData.h"

class QHBoxLayout;
class QLabel;
class ScanPane;
class QScrollArea;
class QVBoxLayout;

// Answers to appeals: a discipline, an applicant, one answer box per claim.
class AppealsWindow : public ChildWindow {
    Q_OBJECT
public:
    explicit AppealsWindow(QWidget *parent = nullptr);

    LookupCombo *disciplineList;
    LookupCombo *applicantList;
    QLabel *formLabel;   // how the appeal was filed (on line, on paper)
    QScrollArea *claimsArea;
    QPushButton *saveButton;       // "Сохранить"
    QPushButton *documentButton;   // "Выгрузить"
    QPushButton *closeButton;      // "Закрыть"
    // beside the claims: the applicant's work, its scan and what it was given per task
    QLabel *workLabel;
    ScanPane *scanPane = nullptr;
    QLabel *scoresLabel;
    QScrollArea *scoresArea;
    void showWork(const AppealsData::Applicant &read, bool known);

    void applicantChosen();   // answered later
    void showAppealForm();
    void buildAnswers();      // waited for: as the window is shown, after a save
    void showApplicant(const AppealsData::Applicant &read, int expert, bool known);
    void clearAnswers();
    void save();
    void openDocument();

protected:
    void aboutToClose() override { clearAnswers(); }

public:
    QString unsavedInput() const override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // the constructor's steps
    QWidget *buildClaims(QWidget *parent);
    QWidget *buildWork(QWidget *parent);
    QHBoxLayout *buildBottom();
    void bind();
    QVBoxLayout *m_claims;
    QList<QPair<int, Memo *>> m_answers;   // claim and its answer box, in the order they are stored
    bool m_shown = false;
    int m_claimsExpert = -1;   // whose claims are shown
};

