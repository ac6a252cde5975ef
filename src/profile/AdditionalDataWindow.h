/*
 * Declares a window that holds residence, registration, bank, passport and workplace inputs, with
 * a public save method for each of its four save buttons.
 */
#pragma once
#include "widgets/ChildWindow.h"
#include "widgets/LookupCombo.h"
#include "data/ProfileData.h"

// Forward declarations are enough while this header holds only pointers to these classes; code
// that creates or calls the widgets needs their own includes.
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QTabWidget;

// The expert's additional data on four pages, each saved by its own button.
class AdditionalDataWindow : public ChildWindow {
    Q_OBJECT
public:
    explicit AdditionalDataWindow(QWidget *parent = nullptr);

    QTabWidget *tabs;
    LookupCombo *areaList;
    QLineEdit *cityEdit, *streetEdit, *houseEdit, *flatEdit;
    QCheckBox *sameAddressBox;
    QLineEdit *registrationAreaEdit, *registrationCityEdit, *registrationStreetEdit, *registrationHouseEdit, *registrationFlatEdit;
    QLineEdit *bankNameEdit, *accountEdit, *correspondentAccountEdit, *bikEdit, *kppEdit, *bankInnEdit;
    QLineEdit *snilsEdit, *innEdit, *documentEdit, *documentSeriesEdit, *documentNumberEdit, *issuedByEdit;
    QDateEdit *issueDateEdit;
    QLineEdit *workplaceEdit, *positionEdit;
    LookupCombo *degreeList;
    QPushButton *saveAddressButton, *saveBankButton, *savePassportButton, *saveWorkplaceButton;

    void followResidence();
    void saveAddress();
    void saveBank();
    void savePassport();
    void saveWorkplace();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void bind();
    void fill();
    // Const and returned by value: the caller gets the contents as one object, and the window's
    // own members stay as they were.
    ProfileData::Additional typed() const;
    void save(ProfileData::Part part, const QString &failure);
};

