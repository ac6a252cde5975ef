/*
 * Ties the download window's two lists to named queries and turns the chosen works into download
 * jobs. The discipline read takes the expert's id and the works read takes a discipline's id, so
 * disciplines are read first. The columns and the lookup hold the same query objects that the
 * reads reopen, and dataModule must exist before any of them is called.
 */
#include "data/DownloadData.h"

#include "data/DataModule.h"
#include "data/FileNames.h"
#include "data/NamedQuery.h"

#include <QSet>

namespace DownloadData {
NamedQuery *disciplines() { return dataModule->query(QStringLiteral("EDUworkLoadOriginal")); }
NamedQuery *readDisciplines(int expert) { return disciplines()->reopen({{QStringLiteral("userID"), expert}}); }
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
        // Final names are compared, not participants: for "A", "A (2)", "A" the third finds both
        // "a.pdf" and "a (2).pdf" used and becomes "A (3).pdf".
        for (int n = 2; used.contains(name.toLower()); ++n)
            name = base + QStringLiteral(" (%1).pdf").arg(n);
        used.insert(name.toLower());
        // The three lists grow together, so the index DownloadEngine reports for a job also finds
        // its names here.
        p.names << name;
        p.stored << file.storedName;
        p.jobs.append({documentAddress(QStringLiteral("untestedwork"), file.storedName), folder + QLatin1Char('/') + name});
    }
    return p;
}
} // namespace DownloadData
