/*
 * Edits an expert's additional personal data on four tabbed pages: addresses, bank details,
 * identity documents and workplace. The constructor lays out the pages with PageBuilder, then
 * bind() connects the lists and signals, and fill() loads the stored record into the fields. Each
 * page has its own save button, and all four lead to save(), which gathers the whole form, has the
 * chosen part checked and then writes that part. While the address checkbox is ticked, changes to
 * the residence address are copied into the registration address.
 */
#include "profile/AdditionalDataWindow.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "widgets/Platform.h"
#include "data/ExpertSession.h"
#include "data/ProfileData.h"
#include "base/VardexError.h"
#include "widgets/Fields.h"


namespace {

// One page: captions above full-width fields, a blue heading, the save button at the bottom.
class PageBuilder {
public:
    // The tab widget takes over the scroll area, which in turn owns the page. The builder just
    // keeps pointers to the page and its layout, so it can be a local variable that disappears
    // while the page lives on. The parameter heading hides the method of that name, hence the
    // this-> in the call.
    PageBuilder(QTabWidget *tabs, const QString &title, const QString &hint, const QString &heading)
    {
        m_page = new QWidget;
        m_layout = new QVBoxLayout(m_page);
        auto *scroll = new QScrollArea;
        // Lets the page follow the width of the tab, so the fields stretch with the window.
        // Without it the page would stay at its own preferred size inside the scroll area.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(m_page);
        scroll->setAccessibleName(QStringLiteral("Страница: ") + title);
        const int index = tabs->addTab(scroll, title);
        tabs->setTabToolTip(index, hint);
        this->heading(heading);
    }
    void heading(const QString &text)
    {
        auto *l = new QLabel(text, m_page);
        l->setStyleSheet(QStringLiteral("color: palette(link); font-weight: bold;"));
        m_layout->addWidget(l);
    }
    // Creates a text field, gives it its name, limit and hint, and adds it under its caption. The
    // caller keeps the returned pointer, while the page owns the widget.
    QLineEdit *field(const char *name, const QString &caption, int maxLength, const QString &placeholder,
                     const QString &hint = {})
    {
        auto *edit = new QLineEdit(m_page);
        edit->setObjectName(QString::fromLatin1(name));
        // A maxLength of 0 means that no limit is set here and the default of QLineEdit applies.
        if (maxLength > 0)
            edit->setMaxLength(maxLength);
        edit->setPlaceholderText(placeholder);
        // The placeholder doubles as the hint unless a separate one is given. The street field
        // shows the same text in both places, while the house field has a short placeholder and a
        // longer hint.
        const QString tip = hint.isEmpty() ? placeholder : hint;
        setHint(edit, tip);
        add(caption, edit);
        return edit;
    }
    // Takes widgets created without a parent, such as the lookup lists and the date field, and
    // makes the page their owner. An empty caption adds no label, which suits the checkbox because
    // it carries its own text.
    void add(const QString &caption, QWidget *w)
    {
        if (!caption.isEmpty())
            m_layout->addWidget(captionFor(w, caption, m_page));
        w->setParent(m_page);
        m_layout->addWidget(w);
    }
    // Call this last on a page. The stretch pushes the button to the bottom, and anything added
    // afterwards would end up below it.
    QPushButton *saveButton(const char *name, const QString &caption)
    {
        m_layout->addStretch();
        auto *b = hintedButton(m_page, caption, name, QStringLiteral("Сохранить в БД изменения"));
        m_layout->addWidget(b, 0, Qt::AlignRight);
        return b;
    }

private:
    QWidget *m_page;
    QVBoxLayout *m_layout;
};

} // namespace

// The order of the tabs is the order in which the builders are created. Every field must exist
// before bind() and fill() run, since both use the member pointers without checking them.
AdditionalDataWindow::AdditionalDataWindow(QWidget *parent)
    : ChildWindow(QStringLiteral("Дополнительные личные данные эксперта"), parent)
{
    resize(703, 644);
    auto *layout = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("PageControl1"));
    hintTabs(tabs);
    layout->addWidget(tabs, 1);

    PageBuilder address(tabs, QStringLiteral("Адрес"),
                        QStringLiteral("Адрес проживания, регистрации эксперта. Просмотр и редактирование"),
                        QStringLiteral("Адрес проживания:"));
    // Created without a parent; address.add() below gives it one. It has no rows until bind()
    // attaches the lookup and fill() reads it.
    areaList = new LookupCombo;
    areaList->setObjectName(QStringLiteral("DBComboArea"));
    setHint(areaList, QStringLiteral("Выбор муниципального образования"));
    address.add(QStringLiteral("Муниципальное образование:"), areaList);
    cityEdit = address.field("Editcyti", QStringLiteral("Город (населенный пункт):"), 32, QStringLiteral("Населенный пункт проживания"));
    streetEdit = address.field("Editstreet", QStringLiteral("Улица:"), 64, QStringLiteral("Улица проживания"));
    houseEdit = address.field("Edithome", QStringLiteral("Дом:"), 64, QStringLiteral("Дом"), QStringLiteral("Поле для ввода номера дома"));
    flatEdit = address.field("Editoffice", QStringLiteral("Квартира:"), 64, QStringLiteral("Квартира"),
                               QStringLiteral("Поле для ввода номера квартиры"));
    sameAddressBox = new QCheckBox(QStringLiteral("Адрес проживания совпадает с адресом регистрации"));
    sameAddressBox->setObjectName(QStringLiteral("CheckBox1"));
    setHint(sameAddressBox, QStringLiteral("Если адреса совападают, установите флажок"));
    address.add({}, sameAddressBox);
    address.heading(QStringLiteral("Адрес регистрации:"));
    // This field and the next get no typing limit of their own. Their length is left to the check
    // that save() makes before writing.
    registrationAreaEdit = address.field("EditareasReg", QStringLiteral("Муниципальное образование:"), 0,
                                 QStringLiteral("Муниципальное образование регистрации"));
    registrationCityEdit = address.field("EditcityReg", QStringLiteral("Город (населенный пункт):"), 0, QStringLiteral("Город регистрации"));
    registrationStreetEdit = address.field("EditStreetReg", QStringLiteral("Улица:"), 32, QStringLiteral("Улица регистрации"));
    registrationHouseEdit = address.field("EdithomeReg", QStringLiteral("Дом:"), 64, QStringLiteral("Дом"));
    registrationFlatEdit = address.field("EditofficeReg", QStringLiteral("Квартира:"), 64, QStringLiteral("Квартира"));
    saveAddressButton = address.saveButton("BitBtn2", QStringLiteral("Сохранить адреса"));
    // the registration address repeats the captions of the residence address: say which one
    const QList<QPair<QLineEdit *, const char *>> registration{
        {registrationAreaEdit, "Муниципальное образование регистрации"}, {registrationCityEdit, "Город (населенный пункт) регистрации"},
        {registrationStreetEdit, "Улица регистрации"}, {registrationHouseEdit, "Дом регистрации"}, {registrationFlatEdit, "Квартира регистрации"}};
    // The names are Cyrillic literals held as plain char pointers, so they need fromUtf8. The
    // fromLatin1 used for object names elsewhere would garble them.
    for (const auto &[edit, name] : registration)
        edit->setAccessibleName(QString::fromUtf8(name));

    PageBuilder bank(tabs, QStringLiteral("Реквизиты счета"),
                     QStringLiteral("Просмотр и редактирование реквизитов банковского счета для переводов денежных средств"),
                     QStringLiteral("Просмотр и редактирование реквизитов банковского счета эксперта"));
    bankNameEdit = bank.field("EditnameOfBank", QStringLiteral("Банк получателя:"), 128,
                                QStringLiteral("Наименование банка, например, ПАО \"Северный банк\""));
    accountEdit = bank.field("EditrecipientsAccount", QStringLiteral("Счет получателя:"), 64,
                                       QStringLiteral("Счет получателя, например, 40817810000000000001"));
    correspondentAccountEdit = bank.field("EditKORscore", QStringLiteral("Корреспондентский счет:"), 64,
                              QStringLiteral("Корреспондентский счет банка получателя, например, 30101810000000000601"));
    bikEdit = bank.field("EditBIK", QStringLiteral("БИК:"), 64, QStringLiteral("БИК банка получателя, например, 044525601"));
    kppEdit = bank.field("EditKPP", QStringLiteral("КПП:"), 64, QStringLiteral("КПП банка получателя, например, 775001001"));
    bankInnEdit = bank.field("EditINNbank", QStringLiteral("ИНН:"), 64, QStringLiteral("ИНН банка получателя, например, 7702000406"));
    saveBankButton = bank.saveButton("BitBtn3", QStringLiteral("Сохранить реквизиты"));
    // The passport page has a field with the same caption, so the accessible name tells whose
    // number this one is.
    bankInnEdit->setAccessibleName(QStringLiteral("ИНН банка получателя"));

    PageBuilder passport(tabs, QStringLiteral("Паспортные данные"), QStringLiteral("Паспортные данные, ИНН, СНИЛС"),
                         QStringLiteral("СНИЛС, ИНН, паспортные данные эксперта"));
    snilsEdit = passport.field("Editsnils", QStringLiteral("СНИЛС:"), 64, QStringLiteral("номер СНИЛС"));
    innEdit = passport.field("Editinn", QStringLiteral("ИНН:"), 64, QStringLiteral("ИНН"));
    documentEdit = passport.field("Editdocument", QStringLiteral("Документ:"), 64, QStringLiteral("Документ, удостоверяющий личность"));
    documentSeriesEdit = passport.field("EditseriesDoc", QStringLiteral("Серия документа:"), 64, QStringLiteral("Серия документа"));
    documentNumberEdit = passport.field("EditnumberDoc", QStringLiteral("Номер документа:"), 64, QStringLiteral("Номер документа"));
    issuedByEdit = passport.field("EditIssuedByWhomDoc", QStringLiteral("Кем выдан документ:"), 128, QStringLiteral("Кем выдан"));
    issueDateEdit = new QDateEdit;
    issueDateEdit->setObjectName(QStringLiteral("DateTimePicker1"));
    issueDateEdit->setCalendarPopup(true);
    issueDateEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // The page scrolls with the mouse wheel, and a date field under the pointer could otherwise
    // change its value while the user is just scrolling.
    wheelOnlyWithFocus(issueDateEdit);
    passport.add(QStringLiteral("Дата выдачи документа:"), issueDateEdit);
    savePassportButton = passport.saveButton("BitBtn4", QStringLiteral("Сохранить паспортные данные"));

    PageBuilder work(tabs, QStringLiteral("Место работы"), QStringLiteral("Место работы, должность, ученая степень эксперта"),
                     QStringLiteral("Место работы, должность, ученая степень эксперта"));
    workplaceEdit = work.field("EditplaceOfWork", QStringLiteral("Место работы:"), 255, QStringLiteral("Место работы (основной)"));
    positionEdit = work.field("EditpostOfWork", QStringLiteral("Должность:"), 64, QStringLiteral("Должность"));
    degreeList = new LookupCombo;
    degreeList->setObjectName(QStringLiteral("ComboBoxacademicDegree"));
    setHint(degreeList, QStringLiteral("Выбор ученой степени"));
    work.add(QStringLiteral("Ученая степень:"), degreeList);
    saveWorkplaceButton = work.saveButton("BitBtn5", QStringLiteral("Сохранить место работы"));

    auto *close = hintedButton(this, QStringLiteral("&Закрыть"), "BitBtn1", QStringLiteral("Закрыть окно"));
    connect(close, &QPushButton::clicked, this, &ChildWindow::closeWindow);
    layout->addWidget(close, 0, Qt::AlignLeft);

    // Binding comes first because fill() selects entries in the lists by key, which needs the
    // lists attached to their data.
    bind();
    fill();
}

// Sets up the connections that last as long as the window. The checkbox is connected through
// clicked, which Qt emits for user actions and not for setChecked. That lets fill() restore the
// tick without followResidence overwriting the stored registration address.
void AdditionalDataWindow::bind()
{
    areaList->bind(ProfileData::areaLookup());
    degreeList->bind(ProfileData::degreeLookup());
    // The registration address follows the residence address while the box is ticked.
    connect(sameAddressBox, &QCheckBox::clicked, this, [this] { followResidence(); });
    // Pairs each residence text field with its registration counterpart. The area is missing here
    // because it is chosen from a list, and its own connection further down handles it.
    const QList<QPair<QLineEdit *, QLineEdit *>> follow{
        {cityEdit, registrationCityEdit}, {streetEdit, registrationStreetEdit}, {houseEdit, registrationHouseEdit}, {flatEdit, registrationFlatEdit}};
    // The capture to = to makes a copy of the pointer, since a structured binding cannot be
    // captured by plain name before C++20 and the loop variable is gone when the signal arrives.
    for (const auto &[from, to] : follow)
        connect(from, &QLineEdit::textChanged, this, [this, to = to](const QString &text) {
            // The box is asked at the moment of the change, so the connections can stay in place
            // permanently. With the box unticked, typing a new city leaves the registration city
            // as it was.
            if (sameAddressBox->isChecked())
                setStoredText(to, text);
        });
    connect(areaList, &LookupCombo::chosen, this, [this] {   // the area chosen
        if (sameAddressBox->isChecked())
            setStoredText(registrationAreaEdit, areaList->currentText());
    });
    // Each button goes through runCommand to its own save method, so pressing it stores the part
    // that belongs to its page.
    connect(saveAddressButton, &QPushButton::clicked, this, [this] { runCommand([this] { saveAddress(); }); });
    connect(saveBankButton, &QPushButton::clicked, this, [this] { runCommand([this] { saveBank(); }); });
    connect(savePassportButton, &QPushButton::clicked, this, [this] { runCommand([this] { savePassport(); }); });
    connect(saveWorkplaceButton, &QPushButton::clicked, this, [this] { runCommand([this] { saveWorkplace(); }); });

    ownQueries(ProfileData::queries());
}

// Loads the record (made the first time) into the pages.
void AdditionalDataWindow::fill()
{
    const ProfileData::Additional a = ProfileData::additional(ExpertSession::current().expertId);
    // The lists must have their rows before selectKey is called, both here for the area and at the
    // end for the degree.
    ProfileData::readLookups();
    areaList->selectKey(a.areaId);
    const QString areaName = areaList->currentIndex() >= 0 ? areaList->currentText() : areaList->itemText(0);
    sameAddressBox->setChecked(areaName == a.registrationCity);
    // The residence fields stand before the registration fields for a reason. The copying
    // connections are already active, so with the box ticked, setting the city can also change the
    // registration city. The stored registration text is set later in the list and therefore has
    // the last word.
    const QList<QPair<QLineEdit *, QString>> fields{
        {cityEdit, a.city}, {streetEdit, a.street}, {houseEdit, a.house}, {flatEdit, a.flat},
        {registrationAreaEdit, a.registrationArea}, {registrationCityEdit, a.registrationCity},
        {registrationStreetEdit, a.registrationStreet}, {registrationHouseEdit, a.registrationHouse},
        {registrationFlatEdit, a.registrationFlat}, {bankNameEdit, a.bankName}, {accountEdit, a.account},
        {correspondentAccountEdit, a.correspondentAccount}, {bikEdit, a.bik}, {kppEdit, a.kpp}, {bankInnEdit, a.bankInn},
        {snilsEdit, a.snils}, {innEdit, a.inn}, {documentEdit, a.document}, {documentSeriesEdit, a.documentSeries},
        {documentNumberEdit, a.documentNumber}, {issuedByEdit, a.issuedBy}, {workplaceEdit, a.workplace},
        {positionEdit, a.position}};
    for (const auto &[edit, text] : fields)
        setStoredText(edit, text);
    // A date field always shows some date, so a record without a valid one appears with today's
    // date.
    issueDateEdit->setDate(a.issued.isValid() ? a.issued : QDate::currentDate());
    degreeList->selectKey(a.degreeId);
}

// The city field is on the first page, so the user can start typing there as soon as the window
// appears.
void AdditionalDataWindow::showEvent(QShowEvent *event)
{
    ChildWindow::showEvent(event);
    cityEdit->setFocus();
}

// Runs when the user clicks the checkbox. Ticking it copies the five residence values over the
// registration address, and unticking it empties all five fields; the earlier registration texts
// are not kept anywhere in the form. The database does not change until the addresses are saved.
void AdditionalDataWindow::followResidence()
{
    const bool on = sameAddressBox->isChecked();
    // With no area selected, the registration area becomes empty even when the box is ticked, so
    // no text is taken from a list without a selection.
    setStoredText(registrationAreaEdit, on && areaList->currentIndex() >= 0 ? areaList->currentText() : QString());
    setStoredText(registrationCityEdit, on ? cityEdit->text() : QString());
    setStoredText(registrationStreetEdit, on ? streetEdit->text() : QString());
    setStoredText(registrationHouseEdit, on ? houseEdit->text() : QString());
    setStoredText(registrationFlatEdit, on ? flatEdit->text() : QString());
}

// The record as typed on every page.
ProfileData::Additional AdditionalDataWindow::typed() const
{
    // The values are assigned by position, so their order must match the members of
    // ProfileData::Additional. Nearly all of them are strings, which means that two swapped
    // entries, such as bik and kpp, would still compile and end up in each other's place. A new
    // member needs its value at the same position here.
    return {areaList->keyValue(), cityEdit->text(), streetEdit->text(), houseEdit->text(), flatEdit->text(),
            registrationAreaEdit->text(), registrationCityEdit->text(), registrationStreetEdit->text(),
            registrationHouseEdit->text(), registrationFlatEdit->text(), bankNameEdit->text(), accountEdit->text(),
            correspondentAccountEdit->text(), bikEdit->text(), kppEdit->text(), bankInnEdit->text(), snilsEdit->text(),
            innEdit->text(), documentEdit->text(), documentSeriesEdit->text(), documentNumberEdit->text(),
            issuedByEdit->text(), issueDateEdit->date(), workplaceEdit->text(), positionEdit->text(), degreeList->keyValue()};
}

// Common path of the four save buttons. The record contains the text of all pages, and part tells
// both the check and the write which portion is meant. The failure text is used when the write
// throws; a refused check brings its own message.
void AdditionalDataWindow::save(ProfileData::Part part, const QString &failure)
{
    // every text must fit its column before anything is written
    const ProfileData::Additional a = typed();
    if (const std::optional<ProfileData::AdditionalRefusal> refusal = ProfileData::checkStorable(part, a)) {
        // The refused field is found by position: the numeric value of refusal->field is the
        // index, so 0 focuses areaList and 1 focuses cityEdit. Adding or moving an entry shifts
        // everything after it. Note that this order is separate from the one in typed().
        QWidget *const boxes[] = {areaList, cityEdit, streetEdit, houseEdit, flatEdit, registrationAreaEdit,
                                  registrationCityEdit, registrationStreetEdit, registrationHouseEdit, registrationFlatEdit,
                                  bankNameEdit, accountEdit, correspondentAccountEdit, bikEdit, kppEdit, bankInnEdit,
                                  snilsEdit, innEdit, documentEdit, documentSeriesEdit, documentNumberEdit, issueDateEdit,
                                  issuedByEdit, workplaceEdit, positionEdit, degreeList};
        // The message comes before the focus change, so that the box does not take the focus away
        // again from the field to be corrected.
        Platform::get().error(refusal->message);
        boxes[int(refusal->field)]->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Anything derived from std::exception is reported here and ends the save. The fields keep
    // what was typed, so the user can try again without entering it a second time.
    try {
        ProfileData::saveAdditional(ExpertSession::current().expertId, part, a);
    } catch (const std::exception &e) {
        // The user gets the failure text of the page combined with the reason, and the bare reason
        // is passed along separately. The exception text is read as UTF-8.
        Platform::get().error(withReason(failure, e), QString::fromUtf8(e.what()));
        return;
    }
    // Reached after the check has passed and the write has returned without throwing, so success
    // is never announced for a refused or failed save.
    Platform::get().information(QStringLiteral("Изменения сохранены"));
}

// Like the three methods below, it just picks the part and the text to show if writing fails. A
// new page would need such a method, a value of ProfileData::Part and a connection in bind().
void AdditionalDataWindow::saveAddress()
{
    save(ProfileData::Part::Address, QStringLiteral("При сохранении адресов возникла ошибка"));
}

// Changes typed on the other pages are not written by this call. They stay in their fields, since
// nothing is loaded again after a save.
void AdditionalDataWindow::saveBank()
{
    save(ProfileData::Part::Bank, QStringLiteral("При сохранении реквизитов банка возникла ошибка"));
}

void AdditionalDataWindow::savePassport()
{
    save(ProfileData::Part::Passport, QStringLiteral("При сохранении паспортных данных возникла ошибка"));
}

// The degree goes into the record as the key of the selected list entry, not as its visible text.
void AdditionalDataWindow::saveWorkplace()
{
    save(ProfileData::Part::Work, QStringLiteral("При сохранении места работы возникла ошибка"));
}
