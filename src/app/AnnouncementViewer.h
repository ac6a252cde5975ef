#pragma once
#include "widgets/ChildWindow.h"

class QTextEdit;

// The announcement viewer shown after a login while the centre's switch is on.
class AnnouncementViewer : public ModalDialog {
    Q_OBJECT
public:
    explicit AnnouncementViewer(QWidget *parent = nullptr);
    ~AnnouncementViewer() override;
    QTextEdit *textView = nullptr;

    void fillFromDatabase();   // fills the viewer from the database
    void fill(const QString &body, int canvas);   // with a text already read

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_filled = false;
};

extern AnnouncementViewer *announcementViewer;

// ColorCanvas is a Windows colour value: 00BBGGRR.
QColor colorFromCanvas(int value);
