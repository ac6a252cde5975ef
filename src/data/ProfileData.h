#pragma once
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <optional>

#include "data/ListRows.h"

class NamedQuery;

// What the profile windows read and write, by name and type: the statements stay here.
namespace ProfileData {
struct Personal {
    QString email;   // shown, never written
    QString surname, name, patronymic, phone;
};
std::optional<Personal> personal(int expert);
// The subject areas the expert grades, and a new choice of them (all or nothing).
QList<int> chosenSubjectAreas(int expert);
void saveSubjectAreas(int expert, const QList<int> &subjectIds);
void savePersonal(int expert, const Personal &p);

// The personal data's rules, in the order the dialog checks them.
enum class Field { Surname, Name, Patronymic, Phone };
struct Refusal {
    Field field;       // where the focus goes
    QString message;   // what the expert is told
};
bool hasLatinLetter(const QString &text);
// Each name given and without a Latin letter (blanks around it left out), surname first.
std::optional<Refusal> checkNames(const Personal &typed);
// A character the table's columns cannot hold, in the fields' order (asks the server once).
std::optional<Refusal> checkStorable(const Personal &typed);
// What a save stores: the names as names are written (Text::capitalizeFirst), the phone trimmed.
Personal toStore(const Personal &typed);

// The additional record: addresses, bank details, passport, place of work.
struct Additional {
    int areaId = 0;
    QString city, street, house, flat;
    QString registrationArea, registrationCity, registrationStreet, registrationHouse, registrationFlat;
    QString bankName, account, correspondentAccount, bik, kpp, bankInn;
    QString snils, inn, document, documentSeries, documentNumber, issuedBy;
    QDate issued;
    QString workplace, position;
    int degreeId = 0;
};
// Its fields, each where the window puts the focus when its text is refused.
enum class AdditionalField {
    Area, City, Street, House, Flat, RegistrationArea, RegistrationCity, RegistrationStreet, RegistrationHouse,
    RegistrationFlat, BankName, Account, CorrespondentAccount, Bik, Kpp, BankInn, Snils, Inn, Document,
    DocumentSeries, DocumentNumber, Issued, IssuedBy, Workplace, Position, Degree
};
// The expert's record; made (empty, dated today) the first time it is asked for.
Additional additional(int expert);
// Makes the empty record; a second, racing one is a no-op where the table has its unique key.
void insertAdditional(int expert);
// The four parts the window saves by their own buttons.
enum class Part { Address, Bank, Passport, Work };
struct AdditionalRefusal {
    AdditionalField field;
    QString message;
};
// A text of the part that its column cannot hold, in the part's order; nothing is written.
std::optional<AdditionalRefusal> checkStorable(Part part, const Additional &a);
void saveAdditional(int expert, Part part, const Additional &a);

NamedQuery *areas();     // the area lookup's query
NamedQuery *degrees();   // the academic degree lookup's query
Lookup areaLookup();
Lookup degreeLookup();
void readLookups();
QList<NamedQuery *> queries();   // every statement the window opens, to close with it
}
