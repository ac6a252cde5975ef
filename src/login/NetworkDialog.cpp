/*
 * Lets the user pick one of two network profiles and applies the choice. chooseNetwork runs the
 * dialog and passes 0 or 1 to ExpertSession::changeNetwork, after OK and after beforeChange has
 * agreed.
 */
#include "login/NetworkDialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "widgets/Platform.h"
#include "data/ExpertSession.h"

NetworkDialog *networkDialog = nullptr;

NetworkDialog::NetworkDialog(QWidget *parent) : ModalDialog(QStringLiteral("Выбор сети"), 464, 123, parent)
{
    networkDialog = this;
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("Сеть:"), this);
    group->setObjectName(QStringLiteral("RadioGroup1"));
    auto *columns = new QHBoxLayout(group);
    m_items[0] = new QRadioButton(QStringLiteral("Интернет"), group);
    m_items[1] = new QRadioButton(QStringLiteral("Интрасеть \"Ветлан\""), group);
    columns->addWidget(m_items[0]);
    columns->addWidget(m_items[1]);
    m_items[0]->setChecked(true);
    layout->addWidget(group);

    auto *buttons = new QHBoxLayout;
    addOkCancel(buttons, QStringLiteral("Назначить сеть для работы"), QStringLiteral("Отмена назначения и закрытие окна"));
    layout->addLayout(buttons);
}

NetworkDialog::~NetworkDialog()
{
    if (networkDialog == this)
        networkDialog = nullptr;
}

int NetworkDialog::itemIndex() const { return m_items[1]->isChecked() ? 1 : 0; }

// Any index other than 1 falls back to the first button, so 2 selects 0 and the array is never
// overrun. Both buttons share a parent, so checking one unchecks the other.
void NetworkDialog::setItemIndex(int index) { m_items[index == 1 ? 1 : 0]->setChecked(true); }

void chooseNetwork(QWidget *parent, const std::function<bool()> &beforeChange, int proposed)
{
    NetworkDialog dialog(parent);
    if (proposed >= 0)
        dialog.setItemIndex(proposed);
    if (Platform::get().execDialog(dialog) != QDialog::Accepted)
        return;
    // An empty beforeChange counts as consent. It runs after OK, so cancelling the dialog never
    // triggers it.
    if (beforeChange && !beforeChange())
        return;
    if (!ExpertSession::changeNetwork(dialog.itemIndex()))
        Platform::get().error(QStringLiteral("Ошибка подключения к сети"));
}
