#pragma once
#include <QList>
#include <QStringList>

#include "data/DownloadEngine.h"
#include "data/ListRows.h"

class NamedQuery;

// The lists the materials and download windows show, by name: each function hands the grid or
// lookup its query, the read ones opened. The statements and their parameters stay here.
namespace MaterialsData {
NamedQuery *methodMaterials();          // not opened
NamedQuery *readMethodMaterials();
NamedQuery *measuringDisciplines();     // the expert's disciplines for the measuring materials
void readMeasuringDisciplines(int expert);
NamedQuery *measuringMaterials();
NamedQuery *readMeasuringMaterials(int discipline);

// The rows of a materials list: each a document on the file server.
class DocumentRows : public ListRows {
public:
    DocumentRows(const NamedQuery *query, QString folder) : ListRows(query), m_folder(std::move(folder)) {}
    QString address(int row) const;   // where the row's document is fetched from
private:
    QString m_folder;
};
DocumentRows methodRows();
DocumentRows measuringRows();
ShownList methodColumns();      // the lists as the windows show them
ShownList measuringColumns();
Lookup measuringDisciplineLookup();
}

namespace DownloadData {
NamedQuery *disciplines();              // the expert's disciplines that have works to download
void readDisciplines(int expert);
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
