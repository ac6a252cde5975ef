#pragma once
#include <QList>

#include "data/ListRows.h"

class NamedQuery;

// The lists the materials windows show, by name: each function hands the grid or
// lookup its query, the read ones opened. The statements and their parameters stay here.
namespace MaterialsData {
NamedQuery *methodMaterials();          // not opened
NamedQuery *readMethodMaterials();
NamedQuery *measuringDisciplines();     // the expert's disciplines for the measuring materials
NamedQuery *readMeasuringDisciplines(int expert);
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
