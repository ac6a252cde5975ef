#include "data/ProfileData.h"

#include "data/DataModule.h"
#include "data/DataOperations.h"
#include "data/NamedQuery.h"
#include "data/SqlCatalogue.h"
#include "data/Text.h"

namespace ProfileData {

bool hasLatinLetter(const QString &text)
{
    for (QChar c : text)
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')))
            return true;
    return false;
}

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
        const QString text = c.text.trimmed();
        if (text.isEmpty())
            return Refusal{c.field, QString::fromUtf8(c.empty)};
        if (hasLatinLetter(text))
            return Refusal{c.field, QString::fromUtf8(c.latin)};
    }
    return std::nullopt;
}

std::optional<Refusal> checkStorable(const Personal &typed)
{
    const std::pair<Field, const QString &> fields[] = {
        {Field::Surname, typed.surname}, {Field::Name, typed.name}, {Field::Patronymic, typed.patronymic}, {Field::Phone, typed.phone}};
    const char *const columns[] = {"surname", "name", "patronymic", "phone"};
    for (int i = 0; i < 4; ++i) {
        const QString refused = unstorableCharacters(QStringLiteral("zet_users"), QString::fromLatin1(columns[i]), fields[i].second);
        if (!refused.isEmpty())
            return Refusal{fields[i].first, unstorableMessage(refused)};
    }
    return std::nullopt;
}

Personal toStore(const Personal &typed)
{
    return {typed.email, Text::capitalizeFirst(typed.surname), Text::capitalizeFirst(typed.name),
            Text::capitalizeFirst(typed.patronymic), typed.phone.trimmed()};
}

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

// The statements' parameter names where they differ from the columns.
QString parameterOf(const QString &column)
{
    if (column == QLatin1String("areasID"))
        return QStringLiteral("areaID");
    if (column == QLatin1String("academicDegreeID"))
        return QStringLiteral("degreeID");
    return column;
}

} // namespace

QVariantMap additional(int expert)
{
    const QList<QVariantMap> count = runtimeRows(RuntimeSql::countAdditionalData(expert));
    if (count.isEmpty() || count.first().value(QStringLiteral("kol")).toInt() <= 0)
        insertAdditional(expert);
    const QList<QVariantMap> rows = queryRows(QStringLiteral("GETSubjectsEXPadd"), {{QStringLiteral("userID"), expert}});
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

void insertAdditional(int expert)
{
    runtimeExec(RuntimeSql::insertAdditionalData(expert));
}

void saveAdditional(int expert, Part part, const Values &values)
{
    static const char *const statement[] = {"UPDadress", "UPDbank", "UPDpassport", "UPDpost"};
    QueryParams params;
    for (const auto &[column, value] : values)
        params.append({parameterOf(column), value});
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

void readLookups()
{
    areas()->reopen();
    degrees()->reopen();
}

QList<NamedQuery *> queries()
{
    return {areas(), degrees()};
}

} // namespace ProfileData
