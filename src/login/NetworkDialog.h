#pragma once
#include "widgets/ChildWindow.h"

class QRadioButton;

// "Выбор сети": which network profile the connection uses. Always opens on "Интернет".
class NetworkDialog : public ModalDialog {
    Q_OBJECT
public:
    explicit NetworkDialog(QWidget *parent = nullptr);
    ~NetworkDialog() override;
    int itemIndex() const;
    void setItemIndex(int index);

private:
    QRadioButton *m_items[2];
};

extern NetworkDialog *networkDialog;

// Steps 1-3 of the network choice: the dialog, then (on OK) beforeChange and changeNetwork with the
// chosen profile; a beforeChange that answers false keeps the network as it is. Used by "Выбор сети" and by the login dialog's network button.
// The network dialog; `proposed` (0 or 1), when given, is the network chosen in it at first
// (the other one, after a server refused work: Enter takes it).
void chooseNetwork(QWidget *parent, const std::function<bool()> &beforeChange, int proposed = -1);
