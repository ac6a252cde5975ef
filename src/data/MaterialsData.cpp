#include "data/MaterialsData.h"

#include "data/DataModule.h"
#include "data/FileNames.h"
#include "data/NamedQuery.h"

#include <QSet>

namespace MaterialsData {
NamedQuery *methodMaterials() { return dataModule->query(QStringLiteral("GETmethod")); }
NamedQuery *readMethodMaterials() { return methodMaterials()->reopen(); }
NamedQuery *measuringDisciplines() { return dataModule->query(QStringLiteral("GETeduExp")); }
void readMeasuringDisciplines(int expert) { measuringDisciplines()->reopen({{QStringLiteral("userID"), expert}}); }
NamedQuery *measuringMaterials() { return dataModule->query(QStringLiteral("GETmeasuring")); }
NamedQuery *readMeasuringMaterials(int discipline) { return measuringMaterials()->reopen({{QStringLiteral("eduID"), discipline}}); }

QString DocumentRows::address(int row) const
{
    return documentAddress(m_folder, field(row, QStringLiteral("bodyFile")).toString());
}
ShownList methodColumns()
{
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
DocumentRows methodRows() { return {methodMaterials(), QStringLiteral("MethodologyMaterials")}; }
DocumentRows measuringRows() { return {measuringMaterials(), QStringLiteral("measuringMaterials")}; }
} // namespace MaterialsData

namespace DownloadData {
NamedQuery *disciplines() { return dataModule->query(QStringLiteral("EDUworkLoadOriginal")); }
void readDisciplines(int expert) { disciplines()->reopen({{QStringLiteral("userID"), expert}}); }
NamedQuery *works() { return dataModule->query(QStringLiteral("GETloadWork")); }
NamedQuery *readWorks(int discipline) { return works()->reopen({{QStringLiteral("eduID"), discipline}}); }

ShownList workColumns()
{
    return {works(), {{QStringLiteral("name"), QStringLiteral("МО"), Qt::AlignLeft | Qt::AlignVCenter, 200},
                      {QStringLiteral("fio"), QStringLiteral("ФИО участника"), Qt::AlignLeft | Qt::AlignVCenter, 300},
                      {QStringLiteral("bodyFile"), QStringLiteral("Файл"), Qt::AlignLeft | Qt::AlignVCenter, 300}}};
}
Lookup disciplineLookup() { return {disciplines(), QStringLiteral("nameEdu"), QStringLiteral("id")}; }

QString WorkRows::participantName(int row) const { return field(row, QStringLiteral("fio")).toString(); }
QString WorkRows::storedName(int row) const { return field(row, QStringLiteral("bodyFile")).toString(); }

Plan plan(const QList<File> &files, const QString &folder)
{
    Plan p;
    QSet<QString> used;
    for (const File &file : files) {
        const QString base = safeFileName(file.participantName);
        QString name = base + QStringLiteral(".pdf");
        for (int n = 2; used.contains(name.toLower()); ++n)
            name = base + QStringLiteral(" (%1).pdf").arg(n);
        used.insert(name.toLower());
        p.names << name;
        p.stored << file.storedName;
        p.jobs.append({documentAddress(QStringLiteral("untestedwork"), file.storedName), folder + QLatin1Char('/') + name});
    }
    return p;
}
} // namespace DownloadData
