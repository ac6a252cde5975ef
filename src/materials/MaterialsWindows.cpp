/*
 * Shows two windows that list documents and open the selected one by its URL. Each constructor
 * binds its grid to a query, reads the rows through readInto and then enables the view button if
 * there are any. The methodology window reads its list once, while the measuring window reads its
 * list again whenever another discipline is chosen. Rows and addresses come from MaterialsData,
 * and a grid row number serves as the index into them.
 */
#include "materials/MaterialsWindows.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/Platform.h"
#include "data/ExpertSession.h"
#include "data/MaterialsData.h"
#include "widgets/Fields.h"


namespace {

// "&Закрыть" and "Просмотр" at the bottom left.
QPushButton *bottomButtons(ChildWindow *form, QVBoxLayout *layout, const QString &closeHint)
{
    // Closing is wired here because it is the same for both windows. The view button is returned
    // unconnected, since each window has its own way to open a document and to decide when the
    // button is enabled.
    auto *row = new QHBoxLayout;
    auto *close = hintedButton(form, QStringLiteral("&Закрыть"), "BitBtn1", closeHint);
    QObject::connect(close, &QPushButton::clicked, form, &ChildWindow::closeWindow);
    auto *view = hintedButton(form, QStringLiteral("Просмотр"), "BitBtn4", QStringLiteral("Загрузить на локальный компьютер выбранный документ"));
    row->addWidget(close);
    row->addWidget(view);
    row->addStretch();
    layout->addLayout(row);
    return view;
}

} // namespace

MethodologyWindow::MethodologyWindow(QWidget *parent)
    : ChildWindow(QStringLiteral("Просмотр и скачивание методических, контрольно-измерительных материалов"), parent)
{
    resize(1047, 299);
    auto *layout = new QVBoxLayout(this);
    documents = new Grid(this);
    documents->setObjectName(QStringLiteral("DBGrid1"));
    documents->setAccessibleName(QStringLiteral("Методические материалы"));
    const ShownList shown = MaterialsData::methodColumns();
    NamedQuery *q = shown.query;
    documents->bind(shown);
    // The query pointer is captured by value because the lambda is used long after this
    // constructor has returned and its local variables are gone.
    bindTitleClickSort(documents, [q] { return q; });
    layout->addWidget(documents, 1);
    viewButton = bottomButtons(this, layout, QStringLiteral("Завершить режим просмотра и загрузки методических материалов"));
    connect(viewButton, &QPushButton::clicked, this, [this] { runCommand([this] { viewDocument(); }); });
    connect(documents, &QTableView::doubleClicked, this, [this] { runCommand([this] { viewDocument(); }); });
    ownQueries({q});
    readInto(q, [] { return MaterialsData::readMethodMaterials(); });
    viewButton->setEnabled(MaterialsData::methodRows().count() > 0);   // decided once; sorting keeps the rows
}

// A negative row means that nothing is selected. Otherwise the grid row is used directly as the
// index into methodRows(), so the two must stay in the same order, also after a sort by title.
void MethodologyWindow::viewDocument()
{
    if (documents->currentRow() < 0)
        return;
    Platform::get().openUrl(MaterialsData::methodRows().address(documents->currentRow()));
}

MeasuringWindow::MeasuringWindow(QWidget *parent)
    : ChildWindow(QStringLiteral("Доступные контрольно-измерительные материалы"), parent)
{
    resize(839, 408);
    auto *layout = new QVBoxLayout(this);
    disciplines = addLookup(
        this, layout, QStringLiteral("Образовательное мероприятие:"), "DBLookupComboBox1",
        QStringLiteral("Выбор общеобразовательного мероприятия для которого загружаются и отображаются метод. материалы"));
    NamedQuery *disciplineQuery = MaterialsData::measuringDisciplines();
    disciplines->bind(MaterialsData::measuringDisciplineLookup());
    connect(disciplines, &LookupCombo::chosen, this, [this] { reload(); });
    documents = new Grid(this);
    documents->setObjectName(QStringLiteral("DBGrid1"));
    documents->setAccessibleName(QStringLiteral("Контрольно-измерительные материалы"));
    const ShownList shown = MaterialsData::measuringColumns();
    NamedQuery *materials = shown.query;
    documents->bind(shown);
    // This grid has no sort handler, so its titles do not react to clicks.
    documents->horizontalHeader()->setSectionsClickable(false);
    layout->addWidget(documents, 1);
    viewButton = bottomButtons(this, layout, QStringLiteral("Завершить режим загрузки методических материалов"));
    connect(viewButton, &QPushButton::clicked, this, [this] { runWithLists([this] { viewDocument(); }); });
    // A double click comes from the grid and would get past a disabled button, so the button's
    // state is checked here as well.
    connect(documents, &QTableView::doubleClicked, this, [this] {
        if (viewButton->isEnabled())
            runWithLists([this] { viewDocument(); });
    });
    ownQueries({materials, disciplineQuery});
    // read off this thread as the window opens
    readInto(disciplineQuery, [expert = ExpertSession::current().expertId] { return MaterialsData::readMeasuringDisciplines(expert); });
    // This must follow the reading of the disciplines: keyValue() is evaluated on this line, and
    // the list of materials depends on the discipline selected by then.
    readInto(materials, [discipline = disciplines->keyValue()] { return MaterialsData::readMeasuringMaterials(discipline); });
    viewButton->setEnabled(MaterialsData::measuringRows().count() > 0);
}

// The key is copied when the read is requested, so the read uses the discipline chosen at that
// moment. The button is updated in the second callback, because right after the call the row count
// could still be that of the previous list.
void MeasuringWindow::reload()
{
    readListLater(documents->query(), [discipline = disciplines->keyValue()] { return MaterialsData::readMeasuringMaterials(discipline); },
                  [this] { viewButton->setEnabled(MaterialsData::measuringRows().count() > 0); });
}

void MeasuringWindow::viewDocument()
{
    if (documents->currentRow() < 0)
        return;
    Platform::get().openUrl(MaterialsData::measuringRows().address(documents->currentRow()));
}
