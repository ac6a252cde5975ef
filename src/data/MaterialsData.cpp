#include "data/MaterialsData.h"

#include "data/DataModule.h"
#include "data/NamedQuery.h"

namespace MaterialsData {
NamedQuery *methodMaterials() { return dataModule->query(QStringLiteral("GETmethod")); }
NamedQuery *readMethodMaterials() { return methodMaterials()->reopen(); }
NamedQuery *measuringDisciplines() { return dataModule->query(QStringLiteral("GETeduExp")); }
void readMeasuringDisciplines(int expert) { measuringDisciplines()->reopen({{QStringLiteral("userID"), expert}}); }
NamedQuery *measuringMaterials() { return dataModule->query(QStringLiteral("GETmeasuring")); }
NamedQuery *readMeasuringMaterials(int discipline) { return measuringMaterials()->reopen({{QStringLiteral("eduID"), discipline}}); }
} // namespace MaterialsData

namespace DownloadData {
NamedQuery *disciplines() { return dataModule->query(QStringLiteral("EDUworkLoadOriginal")); }
void readDisciplines(int expert) { disciplines()->reopen({{QStringLiteral("userID"), expert}}); }
NamedQuery *works() { return dataModule->query(QStringLiteral("GETloadWork")); }
NamedQuery *readWorks(int discipline) { return works()->reopen({{QStringLiteral("eduID"), discipline}}); }
} // namespace DownloadData
