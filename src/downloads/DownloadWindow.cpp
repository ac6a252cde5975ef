/*
 * Lists the works of the chosen discipline and saves their files into a folder named after it.
 * Choosing another discipline re-reads the grid's query. Both save commands reduce to a list of
 * row numbers that goes to download(), which plans the names, starts an engine and returns. From
 * then on the engine's signals drive the two bars, the record of saved copies and the closing
 * message.
 */
#include "downloads/DownloadWindow.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>

#include "widgets/Platform.h"
#include "data/ExpertSession.h"
#include "data/DownloadData.h"
#include "data/FileNames.h"
#include "data/SavedWorks.h"
#include "data/DownloadEngine.h"
#include "widgets/Fields.h"
#include "widgets/Progress.h"


DownloadWindow::DownloadWindow(QWidget *parent)
    : ChildWindow(QStringLiteral("Сохранение на локальном компьютере работ участников"), parent)
{
    resize(852, 456);
    auto *layout = new QVBoxLayout(this);
    disciplines = addLookup(this, layout, QStringLiteral("Общеобразовательное мероприятие (олимпиада):"),
                                  "DBLookupComboBox1", QStringLiteral("Выбор общеобразовательного мероприятия"));
    NamedQuery *disciplineQuery = DownloadData::disciplines();
    disciplines->bind(DownloadData::disciplineLookup());
    connect(disciplines, &LookupCombo::chosen, this, [this] { reload(); });

    works = new Grid(this);
    works->setAccessibleName(QStringLiteral("Работы участников"));
    works->setObjectName(QStringLiteral("DBGrid1"));
    works->setSelectionMode(QAbstractItemView::ExtendedSelection);
    const ShownList shown = DownloadData::workColumns();
    NamedQuery *workQuery = shown.query;
    works->bind(shown);
    bindTitleClickSort(works, [workQuery] { return workQuery; });
    layout->addWidget(works, 1);

    auto *bottom = new QHBoxLayout;
    auto *close = hintedButton(this, QStringLiteral("&Закрыть"), "BitBtn1",
                               QStringLiteral("Закрыть окно загрузки непроверенных оригинальных работ"));
    connect(close, &QPushButton::clicked, this, &ChildWindow::closeWindow);
    saveChosenButton = hintedButton(this, QStringLiteral("Сохранить выбранные"), "BitBtn2",
                           QStringLiteral("Скачать и сохранить на локальном компьютере выбранные файлы"));
    saveAllButton = hintedButton(this, QStringLiteral("Сохранить ВСЕ"), "BitBtn3",
                           QStringLiteral("Скачать и сохранить на локальном компьютере ВСЕ файлы общеобразовательного мероприятия"));
    connect(saveChosenButton, &QPushButton::clicked, this, [this] { runWithLists([this] { saveChosen(); }); });
    connect(saveAllButton, &QPushButton::clicked, this, [this] { runWithLists([this] { saveAll(); }); });
    bottom->addWidget(close);
    bottom->addWidget(saveChosenButton);
    bottom->addWidget(saveAllButton);
    auto *bars = new QVBoxLayout;
    countBar = new QProgressBar(this);
    countBar->setObjectName(QStringLiteral("ProgressBar2"));
    countBar->setFormat(QStringLiteral("%v / %m"));
    countBar->reset();   // blank until a download starts
    bytesBar = byteProgressBar(this);
    bars->addWidget(countBar);
    bars->addWidget(bytesBar);
    bottom->addLayout(bars, 1);
    layout->addLayout(bottom);

    ownQueries({workQuery, disciplineQuery});
    // read off this thread as the window opens
    readInto(disciplineQuery, [expert = ExpertSession::current().expertId] { return DownloadData::readDisciplines(expert); });
    // The key is taken from the combo box now, on the window's thread, and only its value goes
    // along with the read.
    readInto(workQuery, [discipline = disciplines->keyValue()] { return DownloadData::readWorks(discipline); });
    showCount();
}

// The count is refreshed in the callback, because the new rows are not there yet when
// readListLater() is called.
void DownloadWindow::reload()
{
    readListLater(works->query(), [discipline = disciplines->keyValue()] { return DownloadData::readWorks(discipline); },
                  [this] { showCount(); });
}

// Only the "chosen" button follows the row count; saveAll() answers an empty list with its own
// message.
void DownloadWindow::showCount()
{
    saveChosenButton->setEnabled(DownloadData::WorkRows(works->query()).count() > 0);
}

void DownloadWindow::saveChosen()
{
    if (DownloadData::WorkRows(works->query()).count() == 0) {
        Platform::get().information(QStringLiteral("Нет файлов для скачивания"));
        return;
    }
    SavedWorks::createDownloadFolder(safeFileName(disciplines->currentText()));
    QList<int> rows;
    for (const QModelIndex &i : works->selectionModel()->selectedRows())
        rows << i.row();
    if (rows.isEmpty()) {
        Platform::get().information(QStringLiteral("Нет выбранных файлов для скачивания"));
        return;
    }
    // The selection model gives rows in the order of selection, not of the grid. Rows picked as 7,
    // 2, 5 become 2, 5, 7, so the files are planned in the order the expert sees.
    std::sort(rows.begin(), rows.end());
    download(rows);
}

void DownloadWindow::saveAll()
{
    const int count = DownloadData::WorkRows(works->query()).count();
    if (count == 0) {
        Platform::get().information(QStringLiteral("Нет файлов для скачивания"));
        return;
    }
    QList<int> rows;
    for (int r = 0; r < count; ++r)
        rows << r;
    download(rows);
}

// One command: the rows' files into the discipline's folder, at most a few at a time, off the
// window's thread. Names are made safe and kept apart; the message follows the last file.
void DownloadWindow::download(const QList<int> &rows)
{
    const QString folderName = safeFileName(disciplines->currentText());
    SavedWorks::createDownloadFolder(folderName);
    const QString folder = SavedWorks::downloadFolder(folderName);
    // Names are copied out of the rows here. The handlers below work from the plan, so sorting or
    // reloading the grid during the download does not mix up files.
    const DownloadData::WorkRows list(works->query());
    QList<DownloadData::File> chosen;
    for (int row : rows)
        chosen.append({list.participantName(row), list.storedName(row)});
    const DownloadData::Plan plan = DownloadData::plan(chosen, folder);
    const QList<DownloadJob> &jobs = plan.jobs;
    // These are references into the local plan, but the lambdas capture them by value and so hold
    // their own lists after this function has returned.
    const QStringList &names = plan.names, &stored = plan.stored;
    countBar->setRange(0, int(jobs.size()));
    countBar->setValue(0);
    // An empty bar until the first progress signal brings real figures; a range of 0 to 0 would
    // show Qt's busy animation instead.
    bytesBar->setRange(0, 1);
    bytesBar->setValue(0);
    auto *engine = new DownloadEngine(jobs);
    auto *files = new PacedProgress(countBar, this);
    // Shared by two handlers: fileFinished fills the list and finished reads it. Plain captures
    // would give each its own copy.
    auto failed = std::make_shared<QList<int>>();
    // Files may finish in any order, so the bar shows a running count kept inside the lambda, not
    // the index. The index is the job's position and picks the matching entries of names and
    // stored.
    connect(engine, &DownloadEngine::fileFinished, files, [files, folder, names, stored, failed, done = 0](int index, const Outcome &outcome) mutable {
        files->set(++done);
        if (outcome.ok())   // the scoring window shows this copy instead of fetching the scan again
            SavedWorks::record(folder, names.at(index), stored.at(index));
        else
            failed->append(index);
    });
    connect(engine, &DownloadEngine::progress, this, [this](qint64 done, qint64 expected) {
        showBytes(bytesBar, done, expected);
    });
    // The paced counter is deleted first, open window or not, so that the reset of countBar below
    // has the last word. Being the receiver of fileFinished, it takes that connection with it.
    connect(engine, &DownloadEngine::finished, this, [this, folder, names, files, failedFiles = failed] {
        delete files;
        const QList<int> &failed = *failedFiles;
        if (closed())
            return;   // the files arrived; a window already closed says nothing
        countBar->reset();
        bytesBar->reset();
        QString text = QStringLiteral("Скачивание файлов завершено.\n\rФайлы сохранены в папке:\n\r") + folder;
        // Up to five names are listed, in the order the files failed. Seven failures give the
        // number 7, five names and an ellipsis; exactly five give no ellipsis.
        if (!failed.isEmpty()) {
            text += QStringLiteral("\n\rНе удалось скачать файлов: ") + QString::number(failed.size());
            for (int i = 0; i < failed.size() && i < 5; ++i)
                text += QStringLiteral("\n\r") + names.value(failed[i]);
            if (failed.size() > 5)
                text += QStringLiteral("\n\r…");
        }
        Platform::get().information(text);
        Platform::get().openUrl(QUrl::fromLocalFile(folder).toString());   // the file manager
    });
    // Started only after the handlers are connected, so that no signal is missed.
    engine->start();
}
