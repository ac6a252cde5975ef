/*
 * Lets an expert store scanned PDFs of checked works in the database, one by one or as a batch,
 * and lists or deletes the ones already there. The chosen discipline and area decide which query
 * fills the grid, and the grid's current query is then the source for the total, sorting and
 * deletion. Each file passes a size check, then a check of its participant that also finds the
 * area, and only then is sent. Database and server work runs on the data thread while the window
 * waits for it, so widget values are read beforehand and passed along. After uploads or a deletion
 * the list is read again.
 */
#include "uploads/UploadWindow.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QEventLoop>
#include <QProgressBar>
#include <QProgressDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include "data/Text.h"
#include "widgets/Platform.h"
#include "data/ExpertSession.h"
#include "data/DataReader.h"
#include "data/UploadData.h"
#include "data/CheckedCopies.h"
#include "base/VardexError.h"
#include "widgets/Fields.h"
#include "widgets/Progress.h"
#include "data/FileServer.h"


namespace {
// A file the centre's server will not take for its size is said in the box itself: the expert
// can act on it (a smaller scan); other reasons are in the box's details.
QString failureText(const QString &head, const std::exception &e)
{
    // The cast gives null for an exception of another type, so such errors keep the plain heading.
    // Status 413 is HTTP's answer for a request body that is too large.
    const auto *refused = dynamic_cast<const FileServer::Failure *>(&e);
    return refused && refused->status() == 413
               ? head + QStringLiteral("\n\rФайл больше, чем принимает файловый сервер центра. Уменьшите размер скана или "
                                       "обратитесь к администратору центра.")
               : head;
}
} // namespace

UploadWindow::UploadWindow(QWidget *parent)
    : ChildWindow(QStringLiteral("Загрузка в БД проверенных и отсканированных работ"), parent)
{
    resize(942, 612);
    // The order matters: bind() connects widgets that build() creates, and load() fills the
    // discipline query that bind() has attached to its list.
    build();
    bind();
    load();
}

void UploadWindow::build()
{
    auto *layout = new QVBoxLayout(this);
    disciplineList = addLookup(this, layout, QStringLiteral("Образовательное мероприятие:"), "DBLookupComboBoxEDU",
                                    QStringLiteral("Выбор общеобразовательного мероприятия (олимпиады)"));
    areaList = addLookup(this, layout, QStringLiteral("Муниципальное образование:"), "DBLookupComboBoxArea",
                                     QStringLiteral("Выбор муниципального образования"));
    totalLabel = new QLabel(this);
    totalLabel->setObjectName(QStringLiteral("Label3"));
    totalLabel->setAlignment(Qt::AlignCenter);
    totalLabel->setStyleSheet(QStringLiteral("color: palette(link);"));
    layout->addWidget(totalLabel);
    batchBar = new QProgressBar(this);
    batchBar->setObjectName(QStringLiteral("ProgressBar2"));
    batchBar->reset();   // blank until a batch starts
    bytesBar = byteProgressBar(this);
    layout->addWidget(batchBar);
    layout->addWidget(bytesBar);
    uploadsGrid = new Grid(this);
    uploadsGrid->setObjectName(QStringLiteral("DBGrid1"));
    uploadsGrid->setAccessibleName(QStringLiteral("Загруженные проверенные работы"));
    layout->addWidget(uploadsGrid, 1);

    auto *bottom = new QHBoxLayout;
    auto *close = hintedButton(this, QStringLiteral("&Закрыть"), "BitBtn1", QStringLiteral("Закрыть окно загрузки работ"));
    connect(close, &QPushButton::clicked, this, &ChildWindow::closeWindow);
    participantEdit = new QLineEdit(this);
    participantLabel = captionFor(participantEdit, QStringLiteral("Номер участника:"), this);
    participantEdit->setObjectName(QStringLiteral("Edit1"));
    QFont bold = participantEdit->font();
    bold.setBold(true);
    participantEdit->setFont(bold);
    participantEdit->setFixedWidth(120);
    uploadButton = hintedButton(this, QStringLiteral("Загрузить"), "BitBtn2",
                           QStringLiteral("Выбрать на локальном компьютере проверенную работу и загрузить в БД"));
    batchCheck = new QCheckBox(QStringLiteral("Пакетная загрузка"), this);
    batchCheck->setObjectName(QStringLiteral("CheckBox1"));
    setHint(batchCheck, QStringLiteral("Загружать в БД файлы группами. Формат имен файлов: code.PDF, где code - код работы "
                                      "(на каждой странице)"));
    deleteButton = hintedButton(this, QStringLiteral("Удалить"), "BitBtn3", QStringLiteral("Удалить из БД выбранный файл проверенной работы"));
    bottom->addWidget(close);
    bottom->addStretch();
    bottom->addWidget(participantLabel);
    bottom->addWidget(participantEdit);
    bottom->addWidget(uploadButton);
    bottom->addWidget(batchCheck);
    bottom->addStretch();
    bottom->addWidget(deleteButton);
    layout->addLayout(bottom);
}

void UploadWindow::bind()
{
    for (LookupCombo *combo : {disciplineList, areaList})
        connect(combo, &LookupCombo::chosen, this, [this] { listChosen(); });
    disciplineList->bind(UploadData::disciplineLookup());
    // The query is asked for at each click instead of being kept, because showList() binds the
    // grid anew and the query depends on the chosen area.
    bindTitleClickSort(uploadsGrid, [this] { return uploadsGrid->query(); });
    connect(uploadButton, &QPushButton::clicked, this, [this] { runWithLists([this] { upload(); }); });
    connect(deleteButton, &QPushButton::clicked, this, [this] { runWithLists([this] { removeSelected(); }); });
    connect(batchCheck, &QCheckBox::clicked, this, [this] { batchToggled(); });
    ownQueries(UploadData::queries());
}

void UploadWindow::load()
{
    CheckedCopies::get().sendPending(ExpertSession::network());   // copies made on screen that still wait
    // read off this thread as the window opens
    readInto(UploadData::disciplines(), [expert = ExpertSession::current().expertId] { return UploadData::readDisciplines(expert); });
    using Areas = QList<QPair<int, QString>>;
    const Areas areas = DataReader::await<Areas>([] { return UploadData::areas(); });
    // Key 0 stands for no particular area. It reaches uploadList() and readUploads() like an
    // ordinary area id, so a change to it must be made there too.
    areaList->addItem(QStringLiteral("Показать ВСЕ муниципальные образования"), 0);
    for (const auto &[id, name] : areas)
        areaList->addItem(name, id);
    areaList->selectIndex(0);
    readList();
}

// Reads the list and shows it before returning. upload() and removeSelected() rely on this: right
// afterwards they look up rows in the grid's query.
void UploadWindow::readList()
{
    const int discipline = disciplineList->keyValue(), area = areaList->keyValue();
    NamedQuery *uploads = UploadData::uploadList(area);
    readInto(uploads, [discipline, area] { return UploadData::readUploads(discipline, area); });
    showList(uploads);
}

// Unlike readList(), this hands showList() over as a callback for when the rows have been read.
// The keys are copied here because the reading function must not touch the combo boxes.
void UploadWindow::listChosen()
{
    const int discipline = disciplineList->keyValue(), area = areaList->keyValue();
    NamedQuery *uploads = UploadData::uploadList(area);
    readListLater(uploads, [discipline, area] { return UploadData::readUploads(discipline, area); },
                  [this, uploads] { showList(uploads); });
}

void UploadWindow::showList(NamedQuery *q)
{
    // The grid is bound first because uploadedCount() counts the rows of whatever query the grid
    // holds; in the other order the total would come from the previous list.
    uploadsGrid->bind(UploadData::uploadColumns(q));
    totalLabel->setText(QStringLiteral("Итого загружено работ - ") + uploadedCount());
    deleteButton->setEnabled(UploadData::UploadRows(q).count() > 0);
}

QString UploadWindow::uploadedCount() const
{
    return QString::number(UploadData::UploadRows(uploadsGrid->query()).count());
}

// An empty refusal means that the file fits. Otherwise the reason is shown here, so callers only
// have to stop or count the failure.
bool UploadWindow::fitsUploadLimit(const QString &path)
{
    const QString refusal = UploadData::sizeRefusal(path);
    if (!refusal.isEmpty())
        Platform::get().error(refusal);
    return refusal.isEmpty();
}

// Decides whether an upload for this participant may go ahead, and to which area. `area` is
// written only when the result is true. On false the expert has already seen the refusal or has
// declined the question, so callers add no message of their own.
bool UploadWindow::prepare(int participant, int &area)
{
    // both read off this thread; the window waits, input held back
    struct Checked {
        QString refusal;
        std::optional<int> area;
    };
    const Checked checked = DataReader::await<Checked>([discipline = disciplineList->keyValue(), participant] {
        const QString refusal = UploadData::prefixRefusal(discipline, participant);
        // The area is looked up only if the prefix was accepted. An empty area beside a refusal
        // therefore does not mean "not found", which is why the refusal must be tested first
        // below.
        return Checked{refusal, refusal.isEmpty() ? UploadData::workArea(discipline, participant) : std::nullopt};
    });
    if (!checked.refusal.isEmpty()) {
        Platform::get().error(checked.refusal);
        return false;
    }
    const std::optional<int> &found = checked.area;
    // The question is asked only when no area was found. If 1234 is not among the works and the
    // expert agrees, the upload goes to kDefaultArea; if the expert declines, nothing is sent.
    if (!found && !Platform::get().warningQuestion(QStringLiteral("Участник ") + QString::number(participant)
                                                   + QStringLiteral(" не найден среди работ выбранного мероприятия. Загрузить работу?")))
        return false;
    area = found.value_or(UploadData::kDefaultArea);
    return true;
}

namespace {
// The box shown while another workstation uploads the participant's work, for an upload sent on
// the data thread: the window holds input back while it waits on the upload, and only this box
// (modal, with its Cancel) takes it. `waited` and `over` are called on the data thread.
class NamesWaitBox : public QObject {
public:
    NamesWaitBox(QWidget *window, int participant) : m_window(window), m_participant(participant) {}

    // The wait goes on: shown here, then a pause there; false once the expert gave up.
    bool waited(int waitedMs)
    {
        // The call is queued to the thread this object lives in, so the data thread never touches
        // a widget and does not wait for the painting.
        QMetaObject::invokeMethod(this, [this, waitedMs] { show(waitedMs); }, Qt::QueuedConnection);
        QThread::msleep(250);
        // Read after the pause, so a cancel pressed during these 250 ms already ends the wait at
        // this step.
        return !m_gaveUp;
    }
    // The names are taken (or the upload ended): the box goes.
    void over()
    {
        // Called on every progress report and once more when the upload ends. The exchange lets
        // only the first call post an event.
        if (!m_overPosted.exchange(true))
            QMetaObject::invokeMethod(this, [this] {
                m_over = true;
                if (m_loop)
                    m_loop->quit();
            }, Qt::QueuedConnection);
    }

private:
    void show(int waitedMs)
    {
        // A step still queued when the wait ended or was cancelled must not bring the box back.
        if (m_over || m_gaveUp)
            return;
        // Made at the first step of a wait, so an upload that finds the names free shows no box.
        if (!m_box) {
            m_box = std::make_unique<QProgressDialog>(m_window);
            m_box->setObjectName(QStringLiteral("namesWaitDialog"));
            m_box->setWindowTitle(QStringLiteral("Ожидание"));
            m_box->setLabelText(QStringLiteral("Другая рабочая станция загружает работу участника %1.\n"
                                               "Загрузка начнётся, когда она закончит (ожидание до %2 с).")
                                    .arg(m_participant)
                                    .arg(UploadData::storedNamesWaitSeconds));
            m_box->setCancelButtonText(QStringLiteral("Отмена"));
            m_box->setWindowModality(Qt::ApplicationModal);
            // With auto-close and auto-reset on, reaching the maximum would reset and hide the box
            // while the wait may still be going on.
            m_box->setAutoClose(false);
            m_box->setAutoReset(false);
            m_box->setRange(0, UploadData::storedNamesWaitSeconds * 1000);
            m_box->setMinimumDuration(0);
        }
        m_box->setValue(qMin(waitedMs, m_box->maximum()));
        // The first step stays inside loop.exec() below, and that loop delivers the later steps.
        // They find m_loop set, move the bar and return; without this test each step would start
        // another nested loop.
        if (m_loop)
            return;   // shown already: this was the next step of the wait
        m_box->show();
        // the box's own loop, with input (the box is modal: nothing else takes it), until the
        // wait is over or given up
        QEventLoop loop;
        m_loop = &loop;
        // The loop is the connection's context, so the connection, which holds a reference to this
        // local loop, ends together with it.
        connect(m_box.get(), &QProgressDialog::canceled, &loop, [this, &loop] {
            m_gaveUp = true;
            loop.quit();
        });
        loop.exec();
        // Cleared before `loop` goes out of scope, or a later event from over() would call quit()
        // on a destroyed object.
        m_loop = nullptr;
        m_box->hide();
    }

    QWidget *m_window;
    int m_participant;
    std::unique_ptr<QProgressDialog> m_box;
    QEventLoop *m_loop = nullptr;
    bool m_over = false;
    // These two flags are atomic because the data thread uses them: m_gaveUp is set by the
    // window's thread and read in waited(). The box, the loop pointer and m_over are touched only
    // on the window's thread, through queued calls, and need no lock.
    std::atomic<bool> m_gaveUp{false}, m_overPosted{false};
};
} // namespace

// Sent on the data thread: the window paints the bytes' bar and holds input back meanwhile.
QString UploadWindow::uploadFile(int area, int participant, const QString &path)
{
    // Declared first so that it runs last, also when the upload throws. By then waitBox is
    // destroyed, and Qt has dropped the progress calls still queued to it, so none of them can
    // repaint the bar after the reset.
    const auto reset = qScopeGuard([this] { bytesBar->reset(); });
    const Busy busy(this);   // the wait below runs the event loop
    NamesWaitBox waitBox(this, participant);
    QPointer<QProgressBar> bar = bytesBar;
    // Capturing by reference works because this frame stays in place until await() returns. The
    // discipline is evaluated here, on the window's thread, and copied.
    return DataReader::await<QString>([&, discipline = disciplineList->keyValue()] {
        // Covers a send that throws or ends without any progress report. Otherwise the wait box's
        // loop would have nothing but Cancel to end it.
        const auto over = qScopeGuard([&] { waitBox.over(); });
        QElapsedTimer shown;   // the bar told at most every 50 ms, and at the end
        return UploadData::send(area, participant, discipline, path, [&](qint64 done, qint64 total) {
            waitBox.over();   // sending: the names are taken
            // The timer is invalid until the first report, which therefore always passes. With
            // reports at 0, 30 and 60 ms, the second is skipped and the third is shown and
            // restarts the timer. A report with done equal to total passes whatever the time.
            if (shown.isValid() && shown.elapsed() < 50 && done < total)
                return;
            shown.start();
            QMetaObject::invokeMethod(&waitBox, [bar, done, total] {
                if (bar)
                    showBytes(bar, done, total);
            }, Qt::QueuedConnection);
        }, {}, [&](int waitedMs) { return waitBox.waited(waitedMs); });
    });
}

// A failed upload's box gives the server's answer or the database's as its details.
void UploadWindow::upload()
{
    if (!batchCheck->isChecked()) {
        const QString typed = Text::trimControls(participantEdit->text());
        if (!UploadData::isParticipantNumber(typed)) {
            Platform::get().error(QStringLiteral("Введенный номер участника не является целым числом."));
            participantEdit->setFocus();
            return;
        }
        const int participant = typed.toInt();
        const QStringList files = Platform::get().openFiles(
            QStringLiteral("Выберите файл для загрузки проверенной работы ") + typed, QStringLiteral("PDF файлы (*.pdf)"), false);
        if (files.isEmpty() || !fitsUploadLimit(files.first()))
            return;
        int area = UploadData::kDefaultArea;
        if (!prepare(participant, area))
            return;
        QString stored;
        try {
            stored = uploadFile(area, participant, files.first());
        } catch (const UploadData::UploadCancelled &) {
            Platform::get().information(QStringLiteral("Загрузка отменена: файл не отправлен."));
            return;
        } catch (const std::exception &e) {
            Platform::get().error(failureText(QStringLiteral("Возникла ошибка при загрузке файла на сервер"), e), QString::fromUtf8(e.what()));
            offerOtherNetworkAfter(e);
            return;
        }
        // Remembered before the list is read again, as the fallback when the new file is not in
        // the list shown.
        const int row = uploadsGrid->currentRow();
        readList();
        // the new row is the current one (when the list shows it), else the row that was
        const UploadData::UploadRows list(uploadsGrid->query());
        const int shown = list.rowOf(stored);
        const int current = shown >= 0 ? shown : row;
        // With row 4 current and the new file at row 9, row 9 is chosen. If the file is not
        // listed, row 4 stays current, unless the list now has four rows or fewer; then no row is
        // set.
        if (current >= 0 && current < list.count())
            uploadsGrid->setCurrentIndex(uploadsGrid->model()->index(current, 0));
        Platform::get().information(QStringLiteral("Файл отправлен на сервер."));
        return;
    }
    const QStringList files = Platform::get().openFiles(QStringLiteral("Выберите файлы для загрузки проверенных работ"),
                                                        QStringLiteral("PDF файлы (*.pdf)"), true);
    if (files.isEmpty())
        return;
    batchBar->setRange(0, int(files.size()));
    PacedProgress paced(batchBar);
    int failures = 0;
    bool cancelled = false;
    for (int i = 0; i < files.size() && !cancelled; ++i) {
        const QString &path = files.at(i);
        // The value is the number of files already dealt with: while the third of five is being
        // sent, the bar stands at 2.
        paced.set(i);
        // one file's trouble is reported and the others still go
        try {
            if (!fitsUploadLimit(path)) {
                ++failures;
                continue;
            }
            // Only the last suffix is dropped: "1234.pdf" gives 1234, but "1234.a.pdf" gives
            // "1234.a", which goes to the number check whole.
            const QString name = QFileInfo(path).completeBaseName();
            if (!UploadData::isParticipantNumber(name)) {
                Platform::get().error(QStringLiteral("Имя файла ") + name + QStringLiteral(" не является целым числом."));
                ++failures;
                continue;
            }
            int area = UploadData::kDefaultArea;
            if (!prepare(name.toInt(), area))
                continue;
            // The inner try handles the sending alone, where a cancel stops the batch and an error
            // may lead to the other network. What the checks before it throw goes to the outer
            // catch, which counts the file and moves on.
            try {
                uploadFile(area, name.toInt(), path);
            } catch (const UploadData::UploadCancelled &) {
                cancelled = true;   // the expert stopped the batch: the rest stay unsent
                // Counts the current file and all after it: a cancel at i = 3 of 10 files adds 7.
                // The loop then ends on its `cancelled` test.
                failures += int(files.size()) - i;
            } catch (const std::exception &e) {
                Platform::get().error(failureText(QStringLiteral("Возникла ошибка при загрузке файла ") + path, e), QString::fromUtf8(e.what()));
                ++failures;
                offerOtherNetworkAfter(e);
            }
        } catch (const std::exception &e) {
            Platform::get().error(QString::fromUtf8(e.what()));
            ++failures;
        }
    }
    paced.stop();   // a value still pending would show over the reset while the box is open
    batchBar->reset();
    readList();
    Platform::get().information((cancelled ? QStringLiteral("Загрузка файлов отменена.") : QStringLiteral("Загрузка файлов завершена."))
                                + (failures ? QStringLiteral("\n\rНе удалось загрузить файлов: ") + QString::number(failures)
                                            : QString()));
}

void UploadWindow::removeSelected()
{
    const int row = uploadsGrid->currentRow();
    if (row < 0)
        return;
    const UploadData::UploadRows list(uploadsGrid->query());
    // Id and name are copied out before the question, so the file named to the expert is the one
    // removed, and the data thread needs nothing from the grid.
    const int id = list.id(row);
    const QString storedName = list.storedName(row);
    if (!Platform::get().warningQuestion(QStringLiteral("Файл %1 будет удален без возможности восстановления.\n\rПродолжить?")
                                             .arg(storedName)))
        return;
    DataReader::await([id, storedName] { UploadData::remove(id, storedName); });   // off this thread, input held back
    readList();
    // The same index now holds the file that followed the removed one. After deleting row 2 of 5,
    // row 2 is chosen again; after deleting the last, row 4, only four rows remain and no row is
    // set.
    if (row < UploadData::UploadRows(uploadsGrid->query()).count())
        uploadsGrid->setCurrentIndex(uploadsGrid->model()->index(row, 0));
}

// In batch mode the participant numbers come from the file names, so the number field and its
// caption are disabled. upload() reads the same check box to choose its path.
void UploadWindow::batchToggled()
{
    const bool batch = batchCheck->isChecked();
    participantEdit->setEnabled(!batch);
    participantLabel->setEnabled(!batch);
}
