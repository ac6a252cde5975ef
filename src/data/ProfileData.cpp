/*
 * Loads and saves an expert's personal record, additional record and subject areas through named
 * queries and runtime-built statements, and checks typed text beforehand. The checks only report:
 * checkNames and both forms of checkStorable return the first refusal they meet, and neither save
 * function calls them, so the caller has to run them, and toStore, first. The additional record is
 * driven by one table, kColumns, which loading, checking and saving all walk, so a field's
 * database names are written in a single place.
 */
#include "data/ProfileData.h"

#include "data/DataModule.h"
#include "data/Statements.h"
#include "data/NamedQuery.h"
#include "data/SqlCatalogue.h"
#include "data/Text.h"

namespace ProfileData {

// Tests A to Z and a to z only, so digits, hyphens and accented letters pass. It does catch a
// Latin look-alike inside a Cyrillic word, such as an "o" typed in the wrong keyboard layout.
// Empty text gives false.
bool hasLatinLetter(const QString &text)
{
    for (QChar c : text)
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')))
            return true;
    return false;
}

// The first fault ends the loop: with a surname in Latin letters and an empty name, only the
// surname is reported. The phone is not looked at here.
std::optional<Refusal> checkNames(const Personal &typed)
{
    struct Check {
        Field field;
        const QString &text;
        const char *empty;
        const char *latin;
    };
    const Check checks[] = {
        {Field::Surname, typed.surname, "Не введена фамилия", "В фамилии используются недопустимые символы"},
        {Field::Name, typed.name, "Не введено имя", "В имени используются недопустимые символы"},
        {Field::Patronymic, typed.patronymic, "Не введено отчество", "В отчестве используются недопустимые символы"},
    };
    for (const Check &c : checks) {
        // Trimmed before the tests so that a name made of spaces alone counts as not entered.
        const QString text = c.text.trimmed();
        if (text.isEmpty())
            return Refusal{c.field, QString::fromUtf8(c.empty)};
        if (hasLatinLetter(text))
            return Refusal{c.field, QString::fromUtf8(c.latin)};
    }
    return std::nullopt;
}

// Email is left out because savePersonal does not write it. Each text is tested exactly as passed
// in, without trimming.
std::optional<Refusal> checkStorable(const Personal &typed)
{
    struct Column {
        Field field;
        const char *column;
        const QString &text;
    };
    const Column columns[] = {{Field::Surname, "surname", typed.surname}, {Field::Name, "name", typed.name},
                              {Field::Patronymic, "patronymic", typed.patronymic}, {Field::Phone, "phone", typed.phone}};
    for (const Column &c : columns)
        if (const QString why = storableRefusal(QStringLiteral("zet_users"), QString::fromLatin1(c.column), c.text); !why.isEmpty())
            return Refusal{c.field, why};
    return std::nullopt;
}

Personal toStore(const Personal &typed)
{
    // Filled by position, so the order must follow the members of Personal: all five are strings,
    // and a swapped pair would still compile.
    return {typed.email, Text::capitalizeFirst(typed.surname), Text::capitalizeFirst(typed.name),
            Text::capitalizeFirst(typed.patronymic), typed.phone.trimmed()};
}

QList<int> chosenSubjectAreas(int expert)
{
    QList<int> ids;
    for (const QVariantMap &row : queryRows(QStringLiteral("GETSubjectsEXP"), {{QStringLiteral("userID"), expert}}))
        ids << row.value(QStringLiteral("educationListID")).toInt();
    return ids;
}

void saveSubjectAreas(int expert, const QList<int> &subjectIds)
{
    // The old choice is replaced in one transaction: a failure keeps it whole.
    Transaction transaction(*dataModule);
    // The delete is given the expert but not the areas, so it has to run before the insert or it
    // could take the new rows with it.
    runtimeExec(RuntimeSql::deleteSubjectAreas(expert));
    runtimeExec(RuntimeSql::insertSubjectAreas(expert, subjectIds));
    transaction.commit();
}

// No row gives nullopt, which lets the caller tell an expert who was not found from one whose
// fields are merely empty.
std::optional<Personal> personal(int expert)
{
    const QList<QVariantMap> rows = queryRows(QStringLiteral("GeneralData"), {{QStringLiteral("userID"), expert}});
    if (rows.isEmpty())
        return std::nullopt;
    const QVariantMap &r = rows.first();
    return Personal{r.value(QStringLiteral("email")).toString(), r.value(QStringLiteral("surname")).toString(),
                    r.value(QStringLiteral("name")).toString(), r.value(QStringLiteral("patronymic")).toString(),
                    r.value(QStringLiteral("phone")).toString()};
}

void savePersonal(int expert, const Personal &p)
{
    queryExec(QStringLiteral("GeneralDataUPD"),
              {{QStringLiteral("id"), expert}, {QStringLiteral("surname"), p.surname}, {QStringLiteral("name"), p.name},
               {QStringLiteral("patronymic"), p.patronymic}, {QStringLiteral("phone"), p.phone}});
}

namespace {

// Each field of the record: its column, its statement's parameter where that differs, its part.
struct Column {
    AdditionalField field;
    Part part;
    const char *column;
    const char *parameter;
    // Plain function pointers are enough because the lambdas below capture nothing. The QVariant
    // from get carries the member's own type, by which checkStorable tells texts from ids and
    // dates. In set a missing value becomes an empty string, 0 or an invalid date.
    QVariant (*get)(const Additional &);
    void (*set)(Additional &, const QVariant &);
};
// For a QString member whose column and parameter share one name: C fills both. Area, Issued and
// Degree are spelled out in the table because their members are not strings.
#define TEXT(F, P, C, M)                                                                               \
    {AdditionalField::F, Part::P, C, C, [](const Additional &a) { return QVariant(a.M); },             \
     [](Additional &a, const QVariant &v) { a.M = v.toString(); }}
// Row order decides which refusal checkStorable reports first within a part. Two fields are read
// and written under different names: the area is read from areasID and bound as areaID, the degree
// is read from academicDegreeID and bound as degreeID. Column names are looked up in the row as
// they stand, so respelling "cyti" here alone would leave the city empty after loading.
const Column kColumns[] = {
    {AdditionalField::Area, Part::Address, "areasID", "areaID", [](const Additional &a) { return QVariant(a.areaId); },
     [](Additional &a, const QVariant &v) { a.areaId = v.toInt(); }},
    TEXT(City, Address, "cyti", city), TEXT(Street, Address, "street", street), TEXT(House, Address, "home", house),
    TEXT(Flat, Address, "office", flat), TEXT(RegistrationArea, Address, "areasReg", registrationArea),
    TEXT(RegistrationCity, Address, "cityReg", registrationCity), TEXT(RegistrationStreet, Address, "streetReg", registrationStreet),
    TEXT(RegistrationHouse, Address, "homeReg", registrationHouse), TEXT(RegistrationFlat, Address, "officeReg", registrationFlat),
    TEXT(Account, Bank, "recipientsAccount", account), TEXT(BankName, Bank, "nameOfBank", bankName),
    TEXT(CorrespondentAccount, Bank, "KORscore", correspondentAccount), TEXT(Bik, Bank, "BIK", bik), TEXT(Kpp, Bank, "KPP", kpp),
    TEXT(BankInn, Bank, "INNbank", bankInn), TEXT(Snils, Passport, "snils", snils), TEXT(Inn, Passport, "inn", inn),
    TEXT(Document, Passport, "document", document), TEXT(DocumentSeries, Passport, "seriesDoc", documentSeries),
    TEXT(DocumentNumber, Passport, "numberDoc", documentNumber),
    {AdditionalField::Issued, Part::Passport, "dateOfIssueDoc", "dateOfIssueDoc", [](const Additional &a) { return QVariant(a.issued); },
     [](Additional &a, const QVariant &v) { a.issued = v.toDate(); }},
    TEXT(IssuedBy, Passport, "IssuedByWhomDoc", issuedBy), TEXT(Workplace, Work, "placeOfWork", workplace),
    TEXT(Position, Work, "postOfWork", position),
    {AdditionalField::Degree, Part::Work, "academicDegreeID", "degreeID", [](const Additional &a) { return QVariant(a.degreeId); },
     [](Additional &a, const QVariant &v) { a.degreeId = v.toInt(); }},
};
#undef TEXT

} // namespace

Additional additional(int expert)
{
    const QList<QVariantMap> count = runtimeRows(RuntimeSql::countAdditionalData(expert));
    // An absent or null count converts to 0 and leads to an insert as well. The insert has to
    // precede the read below, which would otherwise find no record on the first visit.
    if (count.isEmpty() || count.first().value(QStringLiteral("kol")).toInt() <= 0)
        insertAdditional(expert);
    const QList<QVariantMap> rows = queryRows(QStringLiteral("GETSubjectsEXPadd"), {{QStringLiteral("userID"), expert}});
    // Keeps its defaults if the read still finds no row, so the caller gets a usable value either
    // way.
    Additional a;
    if (!rows.isEmpty())
        for (const Column &c : kColumns)
            c.set(a, rows.first().value(QString::fromLatin1(c.column)));
    return a;
}

void insertAdditional(int expert)
{
    runtimeExec(RuntimeSql::insertAdditionalData(expert));
}

std::optional<AdditionalRefusal> checkStorable(Part part, const Additional &a)
{
    for (const Column &c : kColumns) {
        const QVariant value = c.get(a);
        // Ids and the date of issue are skipped by the type their QVariant holds, not by being
        // empty. For Part::Address this passes over areaId, and city is the first text checked.
        if (c.part != part || value.metaType().id() != QMetaType::QString)
            continue;
        if (const QString why = storableRefusal(QStringLiteral("zet_users5add"), QString::fromLatin1(c.column), value.toString());
            !why.isEmpty())
            return AdditionalRefusal{c.field, why};
    }
    return std::nullopt;
}

// Only the table rows of the given part are bound, so edits in the other three parts are not sent.
// The record is not created here; additional does that when it loads.
void saveAdditional(int expert, Part part, const Additional &a)
{
    // Indexed by the Part value, so the order must match the enum: Part::Passport is 2 and picks
    // UPDpassport. A part added to the enum needs its entry here, or the index runs past the end.
    static const char *const statement[] = {"UPDadress", "UPDbank", "UPDpassport", "UPDpost"};
    QueryParams params;
    for (const Column &c : kColumns)
        if (c.part == part)
            params.append({QString::fromLatin1(c.parameter), c.get(a)});
    params.append({QStringLiteral("userID"), expert});
    queryExec(QString::fromLatin1(statement[int(part)]), params);
}

NamedQuery *areas()
{
    return dataModule->query(QStringLiteral("GETarea"));
}

NamedQuery *degrees()
{
    return dataModule->query(QStringLiteral("academicdegree"));
}

Lookup areaLookup() { return {areas(), QStringLiteral("name"), QStringLiteral("id")}; }
Lookup degreeLookup() { return {degrees(), QStringLiteral("fullName"), QStringLiteral("id")}; }

void readLookups()
{
    areas()->reopen();
    degrees()->reopen();
}

// Names the same two queries that readLookups reopens; a lookup added there belongs here too, or
// the window would not close it.
QList<NamedQuery *> queries()
{
    return {areas(), degrees()};
}

} // namespace ProfileData
