/*
 * Lets the logged-in expert edit names and phone in a modal dialog and writes the result back.
 * editPersonalData() drives it: it loads the record, fills the fields, runs the dialog and saves
 * after acceptance. While a name is typed, checkLetters() colours the field and switches the save
 * button; accept() then checks phone, names and storability in that order and keeps the dialog
 * open at the first refusal. The lambdas given to DataReader::await work on copied values and
 * touch no widget.
 */
#include "profile/ProfileDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "data/Text.h"
#include "widgets/Platform.h"
#include "data/ExpertSession.h"
#include "data/DataReader.h"
#include "data/ProfileData.h"
#include "widgets/Fields.h"

PhoneEdit::PhoneEdit(QWidget *parent) : QLineEdit(parent)
{
    setInputMask(QStringLiteral("(+7)9999999999;_"));
}

// Skips the four mask characters "(+7)", whose 7 must not count. text() leaves out unfilled
// positions, so "(+7)912" gives 3 and a complete number gives 10, the value acceptable() asks for.
int PhoneEdit::digits() const
{
    int n = 0;
    for (QChar c : text().mid(4))
        n += c.isDigit() ? 1 : 0;
    return n;
}

// The text is read back after setText() because the mask can change the form of the number.
// acceptable() and the Esc handling compare m_stored with text(), so both need the same form.
void PhoneEdit::setStored(const QString &number)
{
    setText(number);
    m_stored = text();   // as the mask shows it
}

void PhoneEdit::refuse()
{
    Platform::get().error(QStringLiteral("Invalid input value.  Use escape key to abandon changes"));
    // The focus change that led here may still be under way, so the field takes the focus back on
    // a later pass of the event loop. With this as context, the call is dropped if the field is
    // destroyed first.
    QTimer::singleShot(0, this, [this] { setFocus(); });
}

void PhoneEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // a popup or another window taking the focus is not leaving the field
    if (!acceptable() && event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        refuse();
}

void PhoneEdit::keyPressEvent(QKeyEvent *event)
{
    // Esc abandons the change and keeps the dialog open
    if (event->key() == Qt::Key_Escape && text() != m_stored) {
        setText(m_stored);
        event->accept();
        return;
    }
    // Esc on an unchanged number also gets here; QLineEdit does not consume it, so it can go on to
    // the dialog.
    QLineEdit::keyPressEvent(event);
}

ProfileDialog::ProfileDialog(QWidget *parent)
    : ModalDialog(QStringLiteral("Редактирование основных личных данных регионального эксперта"), 1014, 322, parent)
{
    setWindowFlags(windowFlags() & ~Qt::WindowMinMaxButtonsHint);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto star = [this] {
        auto *l = new QLabel(QStringLiteral("*"), this);
        l->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
        return l;
    };
    // Builds one required name row. The connected handler uses saveButton, which is assigned only
    // at the end of the constructor, so no text may be set in these rows before then.
    auto nameRow = [&](const char *object, const QString &caption, const QString &placeholder, const QString &hint) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(object));
        edit->setMaxLength(64);
        edit->setFixedWidth(600);
        edit->setPlaceholderText(placeholder);
        if (!hint.isEmpty())
            setHint(edit, hint);
        auto *row = new QHBoxLayout;
        row->addWidget(edit);
        row->addWidget(star());
        row->addStretch();
        form->addRow(captionFor(edit, caption, this), row);
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { checkLetters(edit); });
        return edit;
    };
    surnameEdit = nameRow("Editsurname", QStringLiteral("Фамилия:"),
                          QStringLiteral("Введите свою фамилию на кириллице - русской раскладке клавиатуры"),
                          QStringLiteral("Введите свою фамилию на кириллице (русской раскладке клавиатуры). Латиница и "
                                         "цифры не допустимы. Разрешено использование дефиса"));
    nameEdit = nameRow("Editname", QStringLiteral("Имя:"),
                       QStringLiteral("Введите своё имя на кириллице - русской раскладке клавиатуры"),
                       QStringLiteral("Введите своё имя на кириллице - русской раскладке клавиатуры. Латиница и цифры "
                                      "не допустимы. Разрешено использование дефиса"));
    patronymicEdit = nameRow("Editpatronymic", QStringLiteral("Отчество:"),
                             QStringLiteral("Введите своё отчество на кириллице - русской раскладке клавиатуры"), {});
    emailLabel = plainLabel(QString(), this);
    emailLabel->setObjectName(QStringLiteral("LabelEmail"));
    QFont bold = emailLabel->font();
    bold.setBold(true);
    emailLabel->setFont(bold);
    form->addRow(QStringLiteral("E-Mail (Логин):"), emailLabel);
    phoneEdit = new PhoneEdit(this);
    phoneEdit->setObjectName(QStringLiteral("EditPhone"));
    phoneEdit->setPlaceholderText(QStringLiteral("10 последних цифр номера телефона"));
    setHint(phoneEdit, QStringLiteral("Введите номер телефона (10 последних цифр номера телефона)"));
    phoneEdit->setFixedWidth(200);
    auto *phoneCaption = captionFor(phoneEdit, QStringLiteral("№ сотового телефона (На выбор:\nличный, любой другой контактный):"), this);
    phoneCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(phoneCaption, phoneEdit);
    layout->addLayout(form);
    auto *note = new QLabel(QStringLiteral("Примечание: Символом <span style=\"color:red; font-weight:bold\">*</span>"
                                           "Обозначены обязательные для ввода поля"), this);
    layout->addWidget(note);
    layout->addStretch();

    auto *bottom = new QHBoxLayout;
    saveButton = addOkCancel(bottom, QStringLiteral("Сохранить в БД внесенные изменения"), QStringLiteral("Отмена"),
                          QStringLiteral("Сохранить"));
    layout->addLayout(bottom);
}

void ProfileDialog::showEvent(QShowEvent *event)
{
    ModalDialog::showEvent(event);
    surnameEdit->setFocus();
}

// The button follows the field edited last, so accept() still has to check the names together. An
// empty field disables the button without turning red.
void ProfileDialog::checkLetters(QLineEdit *field)
{
    const bool latin = ProfileData::hasLatinLetter(field->text());
    field->setStyleSheet(latin ? QStringLiteral("background-color: red; color: white;")
                               : QString());   // the palette's own colours
    saveButton->setEnabled(!latin && !field->text().isEmpty());
}

ProfileData::Personal ProfileDialog::typed() const
{
    return {emailLabel->text(), surnameEdit->text(), nameEdit->text(), patronymicEdit->text(), phoneEdit->text()};
}

void ProfileDialog::accept()
{
    if (!phoneEdit->acceptable()) {
        phoneEdit->refuse();
        return;
    }
    const ProfileData::Personal p = typed();
    // The storability check runs only when this one finds nothing, so names already refused cost
    // no trip to the server.
    std::optional<ProfileData::Refusal> refusal = ProfileData::checkNames(p);
    if (!refusal)   // the columns' character sets are the server's: asked off the window's thread
        refusal = DataReader::await<std::optional<ProfileData::Refusal>>([p] { return ProfileData::checkStorable(p); });
    if (refusal) {
        // The position in this array must match the numeric value of refusal->field: 0 selects
        // surnameEdit and 3 selects phoneEdit. Reordering one without the other sends the focus to
        // the wrong box.
        QLineEdit *const boxes[] = {surnameEdit, nameEdit, patronymicEdit, phoneEdit};
        Platform::get().error(refusal->message);
        boxes[int(refusal->field)]->setFocus(Qt::OtherFocusReason);
        return;
    }
    ModalDialog::accept();
}

void editPersonalData(QWidget *parent)
{
    ProfileDialog dialog(parent);
    // The id is read once, so loading and saving address the same expert. If no record comes back,
    // the dialog still opens with empty fields.
    const int expert = ExpertSession::current().expertId;
    if (const auto p = DataReader::await<std::optional<ProfileData::Personal>>([expert] { return ProfileData::personal(expert); })) {
        dialog.emailLabel->setText(p->email);
        setStoredText(dialog.surnameEdit, p->surname);
        setStoredText(dialog.nameEdit, p->name);
        setStoredText(dialog.patronymicEdit, p->patronymic);
        dialog.phoneEdit->setStored(p->phone);
    }
    if (Platform::get().execDialog(dialog) != QDialog::Accepted)
        return;
    // typed() and toStore() are evaluated in the capture, before the call starts, because widgets
    // may be read only on the window's thread.
    DataReader::await([expert, typed = ProfileData::toStore(dialog.typed())] { ProfileData::savePersonal(expert, typed); });
    Platform::get().information(QStringLiteral("Данные обновлены."));
}
