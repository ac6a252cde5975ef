/*
 * Ties each materials list to a named statement of the data module, and describes the columns,
 * lookup fields and document folder that go with it. The read functions set the parameter, if
 * there is one, and run the statement again, while the plain ones return the query as it stands.
 * Both look it up by the same name, and the column and row functions build on the plain ones, so
 * they read nothing themselves.
 */
#include "data/MaterialsData.h"

#include "data/DataModule.h"
#include "data/FileNames.h"
#include "data/NamedQuery.h"

namespace MaterialsData {
NamedQuery *methodMaterials() { return dataModule->query(QStringLiteral("GETmethod")); }
NamedQuery *readMethodMaterials() { return methodMaterials()->reopen(); }
NamedQuery *measuringDisciplines() { return dataModule->query(QStringLiteral("GETeduExp")); }
NamedQuery *readMeasuringDisciplines(int expert) { return measuringDisciplines()->reopen({{QStringLiteral("userID"), expert}}); }
NamedQuery *measuringMaterials() { return dataModule->query(QStringLiteral("GETmeasuring")); }
NamedQuery *readMeasuringMaterials(int discipline) { return measuringMaterials()->reopen({{QStringLiteral("eduID"), discipline}}); }

QString DocumentRows::address(int row) const
{
    // A row outside the list gives an empty file name here, not an error.
    return documentAddress(m_folder, field(row, QStringLiteral("bodyFile")).toString());
}
ShownList methodColumns()
{
    // The first text of each entry is a field of the statement's result, the second the title
    // shown.
    return {methodMaterials(), {{QStringLiteral("name"), QStringLiteral("Уч. год"), Qt::AlignCenter, 80},
                                {QStringLiteral("nameEdu"), QStringLiteral("Олимпиада"), Qt::AlignLeft | Qt::AlignVCenter, 300},
                                {QStringLiteral("comment"), QStringLiteral("Коментарий"), Qt::AlignLeft | Qt::AlignVCenter, 300},
                                {QStringLiteral("bodyFile"), QStringLiteral("Файл"), Qt::AlignLeft | Qt::AlignVCenter, 200}}};
}
ShownList measuringColumns()
{
    return {measuringMaterials(), {{QStringLiteral("comment"), QStringLiteral("Коментарий"), Qt::AlignLeft | Qt::AlignVCenter, 600},
                                   {QStringLiteral("bodyFile"), QStringLiteral("Файл"), Qt::AlignLeft | Qt::AlignVCenter, 200}}};
}
Lookup measuringDisciplineLookup() { return {measuringDisciplines(), QStringLiteral("nameEdu"), QStringLiteral("id")}; }
// The folder is joined with each row's bodyFile by documentAddress.
DocumentRows methodRows() { return {methodMaterials(), QStringLiteral("MethodologyMaterials")}; }
DocumentRows measuringRows() { return {measuringMaterials(), QStringLiteral("measuringMaterials")}; }
} // namespace MaterialsData
