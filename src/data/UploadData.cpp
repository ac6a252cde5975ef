#include "data/UploadData.h"

#include "data/DataModule.h"
#include "data/Statements.h"
#include "data/EventLog.h"
#include "data/FileNames.h"
#include "data/FileServer.h"
#include "data/NamedQuery.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <atomic>

namespace UploadData {

NamedQuery *disciplines()
{
    return dataModule->query(QStringLiteral("EDUUploadWork"));
}

NamedQuery *readDisciplines(int expert)
{
    return disciplines()->reopen({{QStringLiteral("userID"), expert}});
}

QList<QPair<int, QString>> areas()
{
    NamedQuery *q = dataModule->query(QStringLiteral("AreaUploadWork"))->reopen();
    const QList<QPair<int, QString>> out = q->idNames();
    q->close();
    return out;
}

NamedQuery *uploadList(int area)
{
    NamedQuery *ofArea = dataModule->query(QStringLiteral("GETuploadCheckWorkA"));
    NamedQuery *all = dataModule->query(QStringLiteral("GETuploadCheckWork0"));
    // only one of the two is open at a time: the grid shows the other no more
    (area > 0 ? all : ofArea)->close();
    return area > 0 ? ofArea : all;
}

NamedQuery *readUploads(int discipline, int area)
{
    if (area > 0)
        return uploadList(area)->reopen({{QStringLiteral("educationlListID"), discipline}, {QStringLiteral("areaID"), area}});
    return uploadList(area)->reopen({{QStringLiteral("educationlListID"), discipline}});
}

// Whether the server holds the file at the address (of that size, when size > 0). A server that
// does not let checked works be read back (401, 403) cannot be asked: the post's answer stands.
bool isStored(const QString &address, qint64 size)
{
    try {
        const qint64 stored = FileServer::storedSize(address, qMax<qint64>(size, 0));
        return size > 0 ? stored == size : stored >= 0;
    } catch (const FileServer::Failure &f) {
        if (f.status() == 401 || f.status() == 403)
            return size > 0;
        throw;
    }
}

QString sizeRefusal(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw VardexError(QStringLiteral("Не удалось прочитать размер файла ") + path);
    if (info.size() > kMaxUploadBytes)
        return QStringLiteral("Размер файла \n\r") + path + QStringLiteral("\n\r")
            + QStringLiteral(" превышает 50 мегабайт и не может быть загружен на сервер.");
    // a checked work is a PDF: a file of another kind named .pdf never reaches the server (the
    // header may stand after some bytes of junk, as readers allow, within the first kilobyte)
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.read(1024).contains("%PDF-"))
        return QStringLiteral("Файл \n\r") + path + QStringLiteral("\n\r")
            + QStringLiteral(" не является документом PDF и не может быть загружен на сервер.");
    return {};
}

QString prefixRefusal(int discipline, int participant)
{
    const QString storedName = createStoredName(discipline, participant);
    if (storedName.isEmpty() || storedName.startsWith(QLatin1Char('_')))
        return QStringLiteral("Для мероприятия не задан префикс имени файла");
    return {};
}

bool isParticipantNumber(const QString &text)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok && number > 0;
}

namespace {
// What the file server has shown this run of reading checked works back. Its contract is that a
// 2xx answer to the post means stored under the name sent; serving them back is its own choice
// (a centre may keep them outside what it serves, or put a maintenance page in front). Until a
// name is found there while a made-up one is not, nothing read back is trusted.
enum class ReadBack { Unknown, Serves, CannotTell };
std::atomic<ReadBack> readBack{ReadBack::Unknown};

// Whether the server holds a file under the name, as far as it can tell.
bool nameTaken(const QString &address)
{
    if (readBack == ReadBack::CannotTell || !isStored(address, 0))
        return false;
    if (readBack == ReadBack::Serves)
        return true;
    const QString madeUp = documentAddress(QStringLiteral("testedwork"),
                                           QStringLiteral("vardex-probe-%1.pdf").arg(QRandomGenerator::global()->generate64(), 0, 16));
    if (isStored(madeUp, 0)) {
        readBack = ReadBack::CannotTell;   // it finds any name: its answers say nothing
        return false;
    }
    readBack = ReadBack::Serves;
    return true;
}
} // namespace

void forgetFileServer()
{
    readBack = ReadBack::Unknown;
}

QString send(int area, int participant, int discipline, const QString &path,
             const std::function<void(qint64, qint64)> &progress, const QString &fileName, const NamesWait &waiting)
{
    const QString sentAs = fileName.isEmpty() ? QFileInfo(path).fileName() : fileName;
    const qint64 size = QFileInfo(path).size();
    const auto unpost = [](const QString &name) {
        FileServer::post(QStringLiteral("deleteCheckWork.php"), {{QStringLiteral("nameDeleteFile"), name, {}, {}, {}}});
    };
    return uploadCheckedWork(area, participant, discipline, [&](const QString &name) {
        const QString address = documentAddress(QStringLiteral("testedwork"), name);
        // a name the server already holds (a file no row names) is passed by before anything is sent
        if (nameTaken(address))
            return false;
        try {
            // the content type the file server's scripts have always been sent
            FileServer::post(QStringLiteral("hostUploadCheckWork.php"),
                             {{QStringLiteral("attach"), {}, path, sentAs,
                               QStringLiteral("application/x-rar-compressed")},
                              {QStringLiteral("newNameFile"), name, {}, {}, {}}},
                             progress);
        } catch (const FileServer::Failure &f) {
            if (f.nameTaken())
                return false;
            throw FileServer::Failure(f.status(), f.reason(), name);
        }
        // A server that serves checked works back and answered 200 must show the file, whole: the
        // row is kept only then. Elsewhere the answer stands, and nothing the server did keep
        // is taken back on a read it cannot answer.
        if (readBack != ReadBack::Serves)
            return true;
        const auto takeBack = [&] {
            try {
                unpost(name);   // whatever part of it the server kept: a file no row names takes a name for good
            } catch (...) {
            }
        };
        bool whole = false;
        try {
            whole = isStored(address, size);
        } catch (const std::exception &e) {
            // the check could not be answered: no row goes without its file known whole, and
            // the file goes with the row
            takeBack();
            throw VardexError(QStringLiteral("Файловый сервер принял файл %1, но проверить, что он сохранён целиком, не удалось: %2. "
                                             "Файл на сервере не оставлен; загрузите его снова.")
                                  .arg(name, QString::fromUtf8(e.what())));
        }
        if (!whole) {
            takeBack();
            throw VardexError(QStringLiteral("Файловый сервер ответил, что принял файл %1, но не сохранил его. "
                                             "Загрузите файл снова; если ошибка повторится, сообщите администратору.")
                                  .arg(name));
        }
        return true;
    },
    unpost, waiting);
}

void remove(int id, const QString &storedName)
{
    deleteCheckedWork(id, storedName, [&storedName] {
        try {
            FileServer::post(QStringLiteral("deleteCheckWork.php"), {{QStringLiteral("nameDeleteFile"), storedName, {}, {}, {}}});
        } catch (const FileServer::Failure &f) {
            // "no such file": gone already (a deletion whose row was kept when its commit failed),
            // when the file is not to be found at its address either; the row then goes too
            if (f.status() == 404 && !isStored(documentAddress(QStringLiteral("testedwork"), storedName), 0))
                return;
            throw VardexError(QStringLiteral("Не удалось удалить файл ") + storedName + QStringLiteral(" на сервере: ") + f.message());
        }
    });
}

QList<NamedQuery *> queries()
{
    return {dataModule->query(QStringLiteral("GETuploadCheckWorkA")), dataModule->query(QStringLiteral("GETuploadCheckWork0")),
            dataModule->query(QStringLiteral("AreaUploadWork")), disciplines()};
}


ShownList uploadColumns(NamedQuery *uploads)
{
    return {uploads, {{QStringLiteral("name"), QStringLiteral("MO"), Qt::AlignLeft | Qt::AlignVCenter, 200},
                      {QStringLiteral("user_id"), QStringLiteral("№"), Qt::AlignLeft | Qt::AlignVCenter, 70},
                      {QStringLiteral("fio"), QStringLiteral("ФИО участника"), Qt::AlignLeft | Qt::AlignVCenter, 300},
                      {QStringLiteral("bodyFile"), QStringLiteral("Файл"), Qt::AlignLeft | Qt::AlignVCenter, 400}}};
}
Lookup disciplineLookup() { return {disciplines(), QStringLiteral("nameEdu"), QStringLiteral("id")}; }

int UploadRows::id(int row) const { return field(row, QStringLiteral("id")).toInt(); }
QString UploadRows::storedName(int row) const { return field(row, QStringLiteral("bodyFile")).toString(); }

static_assert(kStoredNamesWaitDefault + 10 <= kReadTimeoutSeconds, "an upload's wait must end before the link gives up");

QString createStoredName(int discipline, int participant)
{
    return queryValue(QStringLiteral("GETnameFileCheckWork"),
                      {{QStringLiteral("EduID"), discipline}, {QStringLiteral("EduID1"), discipline},
                       {QStringLiteral("EduID2"), discipline}, {QStringLiteral("UserID"), participant},
                       {QStringLiteral("UserID1"), participant}},
                      QStringLiteral("namefile"))
        .toString();
}

std::optional<int> workArea(int discipline, int participant)
{
    const QVariant area = queryValue(QStringLiteral("GETareaID1"),
                                     {{QStringLiteral("eduID"), discipline}, {QStringLiteral("userID"), participant}},
                                     QStringLiteral("areas_id"));
    return area.isValid() ? std::optional<int>(area.toInt()) : std::nullopt;
}

namespace {

// The participant's names in the discipline, one workstation at a time (released on every way out).
class StoredNamesLock {
public:
    StoredNamesLock(int discipline, int participant, const NamesWait &waiting)
        : m_params{{QStringLiteral("EduID"), discipline}, {QStringLiteral("UserID"), participant}}
    {
        if (!waiting) {
            if (!take(storedNamesWaitSeconds))
                throw busy();
            return;
        }
        // short tries with the window's events between them: the expert sees the wait and may stop it
        QElapsedTimer waited;
        waited.start();
        while (!take(0)) {
            if (waited.elapsed() >= storedNamesWaitSeconds * 1000LL)
                throw busy();
            if (!waiting(int(waited.elapsed())))
                throw UploadCancelled(QStringLiteral("Загрузка отменена: другая рабочая станция загружала работу этого участника."));
        }
    }
    ~StoredNamesLock()
    {
        try {
            queryRows(QStringLiteral("unlockStoredNames"), m_params);
        } catch (...) {
            // a lost connection has released it already
        }
    }
    StoredNamesLock(const StoredNamesLock &) = delete;
    StoredNamesLock &operator=(const StoredNamesLock &) = delete;

private:
    bool take(int waitSeconds)
    {
        QueryParams params = m_params;
        params.append({QStringLiteral("waitSeconds"), waitSeconds});
        return queryValue(QStringLiteral("lockStoredNames"), params, QStringLiteral("locked")).toInt() == 1;
    }
    static VardexError busy()
    {
        return VardexError(QStringLiteral("Другая рабочая станция загружает работу этого участника. Повторите загрузку позже."));
    }
    QueryParams m_params;
};

int uploadRowsNamed(const QString &name)
{
    return queryValue(QStringLiteral("GETcheckWorkByName"), {{QStringLiteral("nameFile"), name}}, QStringLiteral("countRows")).toInt();
}

} // namespace

QString nextStoredName(const QString &storedName)
{
    const qsizetype underscore = storedName.lastIndexOf(QLatin1Char('_'));
    const qsizetype dot = storedName.lastIndexOf(QLatin1Char('.'));
    bool ok = false;
    const int number = storedName.mid(underscore + 1, dot - underscore - 1).toInt(&ok);
    if (underscore < 0 || dot < underscore || !ok)
        return QString();
    return storedName.left(underscore + 1) + QString::number(number + 1) + storedName.mid(dot);
}

namespace {
constexpr int kNameAttempts = 100;   // names the server already holds (files without rows), passed by

NamesTaken namesTaken(const QString &name)
{
    return NamesTaken(QStringLiteral("Файловый сервер отказал: %1 имён файлов участника подряд заняты файлами без "
                                     "записей в базе (до %2). Сообщите администратору файлового сервера.")
                          .arg(kNameAttempts)
                          .arg(name));
}

// On a cluster the named lock holds on its own node only, and no node sees another's uncommitted
// row: two workstations on two nodes would take one name and both send under it (a server that
// overwrites keeps the last file; the loser's withdrawal deletes the winner's). There the name is
// taken first by a committed row, which the cluster certifies against every node (the unique key
// on the name), and only then is the file sent; a send that fails takes the row back.
QString uploadReservingFirst(int area, int participant, int discipline, const std::function<bool(const QString &)> &post,
                             const NamesWait &waiting)
{
    StoredNamesLock lock(discipline, participant, waiting);
    QString name = createStoredName(discipline, participant);
    int row = 0;
    // committed, or false when another row holds the name
    const auto commitName = [&](const std::function<void()> &write) {
        try {
            Transaction transaction(*dataModule);
            write();
            transaction.commit();
            return true;
        } catch (const DuplicateRow &) {
            return false;
        } catch (const OutcomeUnknown &e) {
            // our row under this name, or not: asked by its own id
            if (row > 0 && stored([&] {
                    return queryValue(QStringLiteral("GETuploadRowNamed"), {{QStringLiteral("id"), row}, {QStringLiteral("nameFile"), name}},
                                      QStringLiteral("countRows")).toInt() > 0;
                }))
                return true;
            e.raiseNothingKept();
        }
        return false;
    };
    int attempt = 0;
    const auto nextName = [&] {
        name = nextStoredName(name);
        if (++attempt >= kNameAttempts || name.isEmpty())
            throw namesTaken(name);
    };
    while (!commitName([&] {
        queryExec(QStringLiteral("INScheckWork"), {{QStringLiteral("areaID"), area}, {QStringLiteral("userID"), participant},
                                                   {QStringLiteral("eduID"), discipline}, {QStringLiteral("newNameFile"), name}});
        row = queryValue(QStringLiteral("GETlastInsertId"), {}, QStringLiteral("id")).toInt();
    }))
        nextName();
    try {
        while (!post(name)) {   // a file no row names holds it: the row moves on
            do
                nextName();
            while (!commitName([&] {
                queryExec(QStringLiteral("renameCheckWork"), {{QStringLiteral("newNameFile"), name}, {QStringLiteral("id"), row}});
            }));
        }
    } catch (...) {
        try {
            queryExec(QStringLiteral("deleteCheckWorkRun"), {{QStringLiteral("id"), row}});
        } catch (const std::exception &e) {
            EventLog::write(QStringLiteral("Загрузка"), QStringLiteral("Запись %1 (%2) без файла не удалена: ").arg(row).arg(name)
                                                           + QString::fromUtf8(e.what()));
        }
        throw;
    }
    return name;
}

QString uploadCheckedWorkOnce(int area, int participant, int discipline, const std::function<bool(const QString &)> &post,
                              const std::function<void(const QString &)> &unpost, const NamesWait &waiting)
{
    if (dataModule->clusterNode())
        return uploadReservingFirst(area, participant, discipline, post, waiting);
    StoredNamesLock lock(discipline, participant, waiting);
    QString name = createStoredName(discipline, participant);
    bool posted = false;
    // the row is not there (rolled back): the file posted for it goes too, as far as the server lets
    const auto withdraw = [&] {
        if (!posted || !unpost)
            return;
        try {
            unpost(name);
        } catch (...) {
            // the server keeps a file no row names; the next upload passes its name by
        }
    };
    try {
        Transaction transaction(*dataModule);
        queryExec(QStringLiteral("INScheckWork"), {{QStringLiteral("areaID"), area}, {QStringLiteral("userID"), participant},
                                                   {QStringLiteral("eduID"), discipline}, {QStringLiteral("newNameFile"), name}});
        const int row = queryValue(QStringLiteral("GETlastInsertId"), {}, QStringLiteral("id")).toInt();
        for (int attempt = 1; !post(name); ++attempt) {
            // a file with no row of ours (left by another program, or by a post whose answer was lost)
            name = nextStoredName(name);
            if (attempt >= kNameAttempts || name.isEmpty())
                throw namesTaken(name);
            queryExec(QStringLiteral("renameCheckWork"), {{QStringLiteral("newNameFile"), name}, {QStringLiteral("id"), row}});
        }
        posted = true;
        transaction.commit();
    } catch (const OutcomeUnknown &e) {
        // The link broke at the commit, or the commit was refused: the row is there (committed)
        // or it is not.
        if (stored([&] { return uploadRowsNamed(name) > 0; }))
            return name;
        withdraw();
        e.raiseNothingKept();
    } catch (...) {
        withdraw();   // the transaction was rolled back
        throw;
    }
    return name;
}
} // namespace

QString uploadCheckedWork(int area, int participant, int discipline, const std::function<bool(const QString &)> &post,
                          const std::function<void(const QString &)> &unpost, const NamesWait &waiting)
{
    // a conflict rolled the row back, and the file posted for it was taken back: safe to repeat
    return againOnConflict([&] { return uploadCheckedWorkOnce(area, participant, discipline, post, unpost, waiting); });
}

namespace {
void deleteCheckedWorkOnce(int id, const QString &storedName, const std::function<void()> &deleteFile)
{
    bool fileGone = false;
    // the file is gone but the row's deletion was not kept (the link broke): the row goes on its
    // own, so that no row names a file the server no longer has
    const auto finish = [&] {
        if (!fileGone)
            return false;
        queryExec(QStringLiteral("deleteCheckWorkRun"), {{QStringLiteral("id"), id}});
        return true;
    };
    try {
        Transaction transaction(*dataModule);
        queryExec(QStringLiteral("deleteCheckWorkRun"), {{QStringLiteral("id"), id}});
        // an older database may hold the same name in several rows: the file stays while one names it
        if (uploadRowsNamed(storedName) == 0) {
            deleteFile();   // raises when the file server refuses: the row stays with its file
            fileGone = true;
        }
        transaction.commit();
    } catch (const OutcomeUnknown &e) {
        // the link broke at the commit, or the commit was refused: the row is gone (committed) or it is not
        if (stored([&] { return queryRows(QStringLiteral("GETuploadRow"), {{QStringLiteral("id"), id}}).isEmpty(); }) || finish())
            return;
        e.raiseNothingKept();
    } catch (const ConnectionRestored &) {
        if (!finish())
            throw;
    } catch (const LockConflict &) {
        throw;   // repeated whole: the file, gone, answers "no such file" and the row goes
    } catch (const VardexError &) {
        // the commit failed after the file went (a server that cannot take work now): the row
        // goes on its own if it can; if not, a repeat finds the file gone and finishes
        if (!fileGone)
            throw;
        if (!dataModule->connected())
            dataModule->reconnect();
        finish();
    }
}
} // namespace

void deleteCheckedWork(int id, const QString &storedName, const std::function<void()> &deleteFile)
{
    againOnConflict([&] { deleteCheckedWorkOnce(id, storedName, deleteFile); });
}

} // namespace UploadData
