#pragma once
#include <QList>
#include <QStringList>

#include "data/DownloadEngine.h"
#include "data/ListRows.h"

class NamedQuery;

// What the download window lists and how the chosen works are named on the expert's disk.
namespace DownloadData {
NamedQuery *disciplines();              // the expert's disciplines that have works to download
NamedQuery *readDisciplines(int expert);
NamedQuery *works();
NamedQuery *readWorks(int discipline);
ShownList workColumns();
Lookup disciplineLookup();

// The rows of the works list.
class WorkRows : public ListRows {
public:
    using ListRows::ListRows;
    QString participantName(int row) const;
    QString storedName(int row) const;
};

// Which file goes where: each work into the folder under its participant's name made safe, the
// names kept apart whatever their letter case ("Иванов И.И..pdf", then "Иванов И.И. (2).pdf").
struct File {
    QString participantName;
    QString storedName;
};
struct Plan {
    QList<DownloadJob> jobs;
    QStringList names;    // the saved files' names, in the jobs' order
    QStringList stored;   // their stored names
};
Plan plan(const QList<File> &files, const QString &folder);
}
