#pragma once
#include "widgets/ChildWindow.h"

// "О программе": created for the command, shown modally, destroyed on close.
class AboutBox : public ModalDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget *parent = nullptr);
    ~AboutBox() override;
};

extern AboutBox *aboutBox;
