#include "data/CheckedCopies.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTimer>

#include "data/Config.h"
#include "data/EventLog.h"
#include "data/Helpers.h"
#include "data/PrivateFiles.h"

namespace {
constexpr int kRefused = 5;   // vardex-send's exit code for an entry it set aside
}

CheckedCopies &CheckedCopies::get()
{
    static CheckedCopies *copies = new CheckedCopies;   // lives with the program
    return *copies;
}

CheckedCopies::CheckedCopies() : m_retry(new QTimer(this))
{
    m_retry->setInterval(retrySeconds * 1000);
    connect(m_retry, &QTimer::timeout, this, [this] { sendPending(m_net); });
}

QString CheckedCopies::queueFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/checked-copies");
}

QList<CheckedCopies::Line> CheckedCopies::scorePage(const QString &discipline, int workCode, const QString &classStudy,
                                                    const ScoreSheet &sheet)
{
    QList<Line> lines{{discipline, true}, {QStringLiteral("Код работы: ") + QString::number(workCode), false}};
    if (!classStudy.trimmed().isEmpty())
        lines.append({QStringLiteral("Класс: ") + classStudy.trimmed(), false});
    lines.append({QString(), false});
    const QList<ScoreSheet::Task> &tasks = sheet.tasks();
    for (auto t = tasks.crbegin(); t != tasks.crend(); ++t) {   // as on screen: the sheet checks them from the last
        lines.append({t->title + QStringLiteral(": ") + QString::number(sheet.score(t->id).value_or(0)) + QStringLiteral(" из ")
                          + QString::number(ScoreSheet::maxOf(*t)),
                      false});
        if (!sheet.comment(t->id).trimmed().isEmpty())
            lines.append({QStringLiteral("    ") + sheet.comment(t->id), false});
    }
    lines.append({QString(), false});
    lines.append({sheet.totalText(), true});
    return lines;
}

void CheckedCopies::make(const Copy &copy, const std::function<void(const Outcome &)> &reported)
{
    const QString folder = queueFolder();
    makePrivateFolder(folder);
    const QString base = folder + QStringLiteral("/%1-%2").arg(copy.work).arg(copy.expert);
    QJsonArray lines;
    for (const Line &l : copy.scorePage)
        lines.append(QJsonObject{{QStringLiteral("text"), l.text}, {QStringLiteral("bold"), l.bold}});
    const QJsonObject request{{QStringLiteral("marks"), QJsonDocument::fromJson(ScanMarks::toJson(copy.marks)).array()},
                              {QStringLiteral("lines"), lines}};
    // what the copy is made of, kept until it is queued: the marks exist nowhere else once the
    // sheet is stored (written once: a remake must not lose it to a full disk)
    const QString remake = base + QStringLiteral(".remake");
    if (!QFileInfo::exists(remake)) {
        QJsonObject kept = request;
        kept.insert(QStringLiteral("work"), copy.work);
        kept.insert(QStringLiteral("expert"), copy.expert);
        kept.insert(QStringLiteral("discipline"), copy.discipline);
        kept.insert(QStringLiteral("participant"), copy.participant);
        kept.insert(QStringLiteral("original"), copy.original);
        const QByteArray json = QJsonDocument(kept).toJson(QJsonDocument::Compact);
        const int keptFd = PrivateFiles::create(remake + QStringLiteral(".part"));
        const bool written = keptFd >= 0 && ::write(keptFd, json.constData(), size_t(json.size())) == json.size() && ::fsync(keptFd) == 0;
        if (keptFd >= 0)
            ::close(keptFd);
        if (!written || ::rename(QFile::encodeName(remake + QStringLiteral(".part")).constData(), QFile::encodeName(remake).constData()) != 0)
            QFile::remove(remake + QStringLiteral(".part"));   // made this once, or not at all: said by the failure below
    }
    // a copy whose making is kept is tried again, every retrySeconds, until it is made
    const std::function<void(const Outcome &)> done = [this, remake, reported](const Outcome &outcome) {
        if (!outcome.ok() && QFileInfo::exists(remake)) {
            if (m_retry->interval() != retrySeconds * 1000)
                m_retry->setInterval(retrySeconds * 1000);
            if (!m_retry->isActive())
                m_retry->start();
        }
        reported(outcome);
    };
    // a failure of room is said as such; the copy is made again once there is room
    const auto noRoom = [folder, original = copy.original] {
        const QStorageInfo disk(folder);
        return disk.isValid() && disk.bytesAvailable() < QFileInfo(original).size() + (1 << 20);
    };
    const auto roomOrWrite = [folder, noRoom](const QString &otherwise) {
        return noRoom() ? QStringLiteral("нет места на диске в папке %1; копия будет создана, когда место освободится").arg(folder)
                        : otherwise;
    };
    const QString requestPath = base + QStringLiteral(".request");   // an fd-opened QFile has no name
    QFile requestFile;
    const int fd = PrivateFiles::create(requestPath);
    if (fd < 0 || !requestFile.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)
        || requestFile.write(QJsonDocument(request).toJson(QJsonDocument::Compact)) < 0) {
        if (fd >= 0 && !requestFile.isOpen())
            ::close(fd);
        done(Outcome::failed(roomOrWrite(QStringLiteral("не удалось записать файл в ") + folder)));
        return;
    }
    requestFile.close();
    const QString helper = helperPath(QStringLiteral("vardex-scan"));
    if (helper.isEmpty()) {
        QFile::remove(requestPath);
        done(Outcome::failed(QStringLiteral("не найдена программа vardex-scan")));
        return;
    }
    auto *process = new QProcess(this);
    auto *timer = new QTimer(process);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, process, [process] { process->kill(); });
    const QString part = base + QStringLiteral(".pdf.part");
    connect(process, &QProcess::finished, this, [this, process, base, part, copy, done, remake, roomOrWrite](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        QFile::remove(base + QStringLiteral(".request"));
        const QString answer = QString::fromUtf8(process->readAllStandardOutput().left(400)).trimmed();
        if (status != QProcess::NormalExit || code != 0 || !answer.startsWith(QLatin1String("checked"))) {
            QFile::remove(part);
            QFile::remove(part + QStringLiteral(".marks"));
            // the helper answers in words of its protocol: "error password", "error pages …";
            // writing the copy ("overlay", "join") failed for want of room or of the folder
            const bool writing = answer.startsWith(QLatin1String("error overlay")) || answer.startsWith(QLatin1String("error join"));
            if (status == QProcess::NormalExit && !writing)
                QFile::remove(remake);   // the scan itself: making it again cannot help
            done(Outcome::failed(status != QProcess::NormalExit ? QStringLiteral("скан не обработан за %1 с").arg(makeSeconds)
                                 : answer == QLatin1String("error password") ? QStringLiteral("файл скана защищён паролем")
                                 : answer.startsWith(QLatin1String("error pages")) ? QStringLiteral("в скане слишком много страниц")
                                 : writing ? roomOrWrite(QStringLiteral("копию не удалось записать в ") + queueFolder())
                                           : QStringLiteral("скан не удалось прочитать (") + answer + u')'));
            return;
        }
        // the copy first, then the entry that names it: a queued entry always has its file
        QFile::remove(base + QStringLiteral(".pdf"));
        QSaveFile entry(base + QStringLiteral(".json"));
        const QJsonObject o{{QStringLiteral("work"), copy.work}, {QStringLiteral("expert"), copy.expert},
                            {QStringLiteral("discipline"), copy.discipline}, {QStringLiteral("participant"), copy.participant}};
        if (!QFile::rename(part, base + QStringLiteral(".pdf")) || !entry.open(QIODevice::WriteOnly)
            || entry.write(QJsonDocument(o).toJson(QJsonDocument::Compact)) < 0 || !entry.commit()) {
            QFile::remove(part);
            done(Outcome::failed(roomOrWrite(QStringLiteral("не удалось записать файл в ") + queueFolder())));
            return;
        }
        makePrivateFile(base + QStringLiteral(".pdf"));
        QFile::remove(remake);   // queued: the copy holds the marks now
        emit changed();
        done(Outcome::done());
    });
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(helper, {QStringLiteral("--checked"), copy.original, requestPath, part});
    timer->start(makeSeconds * 1000);
}

int CheckedCopies::pending() const
{
    return int(QDir(queueFolder()).entryList({QStringLiteral("*.json"), QStringLiteral("*.remake")}, QDir::Files).size());
}

void CheckedCopies::remakePending()
{
    const QStringList remakes = QDir(queueFolder()).entryList({QStringLiteral("*.remake")}, QDir::Files, QDir::Name);
    for (const QString &name : remakes) {
        const QString path = queueFolder() + u'/' + name;
        if (m_remaking.contains(path))
            continue;
        // written by make; read as data, never through a link, and bounded
        QFile file;
        const int fd = PrivateFiles::openRegular(path);
        if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        const QJsonObject o = QJsonDocument::fromJson(file.read(4 << 20)).object();
        Copy copy{o.value(QStringLiteral("work")).toInt(), o.value(QStringLiteral("expert")).toInt(),
                  o.value(QStringLiteral("discipline")).toInt(), o.value(QStringLiteral("participant")).toInt(),
                  o.value(QStringLiteral("original")).toString(),
                  ScanMarks::fromJson(QJsonDocument(o.value(QStringLiteral("marks")).toArray()).toJson(QJsonDocument::Compact)), {}};
        for (const QJsonValue &l : o.value(QStringLiteral("lines")).toArray())
            copy.scorePage.append({l.toObject().value(QStringLiteral("text")).toString(), l.toObject().value(QStringLiteral("bold")).toBool()});
        if (copy.work <= 0 || copy.expert <= 0 || name != QStringLiteral("%1-%2.remake").arg(copy.work).arg(copy.expert)) {
            QFile::remove(path);   // not ours as written
            continue;
        }
        m_remaking.insert(path);
        make(copy, [this, path, work = copy.participant](const Outcome &outcome) {
            m_remaking.remove(path);
            if (outcome.ok()) {
                EventLog::write(QStringLiteral("Проверенные копии"), QStringLiteral("Создана повторно для работы %1").arg(work));
                sendPending(m_net);
            }
        });
    }
}

QStringList CheckedCopies::refusals() const
{
    QStringList out;
    const QStringList reasons = QDir(queueFolder()).entryList({QStringLiteral("*.reason")}, QDir::Files, QDir::Name);
    for (const QString &name : reasons) {
        // written by the sender; read as data, never through a link, and bounded
        QFile file;
        const int fd = PrivateFiles::openRegular(queueFolder() + u'/' + name);
        QString reason;
        if (fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            reason = QString::fromUtf8(file.read(1000)).simplified();
        else if (fd >= 0)
            ::close(fd);
        const QString work = name.section(u'-', 0, 0);
        out << QStringLiteral("Копия работы (запись %1) не будет отправлена: %2").arg(work, reason.isEmpty() ? QStringLiteral("причина не записана") : reason);
        if (out.size() == 20)
            break;   // the rest in the log
    }
    return out;
}

void CheckedCopies::sendPending(int net)
{
    m_net = net;
    remakePending();   // copies not made for want of room, first
    const QString sender = helperPath(QStringLiteral("vardex-send"));
    const QStringList entries = QDir(queueFolder()).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    if (entries.isEmpty()) {
        if (m_remaking.isEmpty())
            m_retry->stop();
        else if (!m_retry->isActive())
            m_retry->start();   // until they are made
        return;
    }
    if (m_retry->interval() != retrySeconds * 1000)
        m_retry->setInterval(retrySeconds * 1000);   // restarts a running timer: this call is a try
    if (!m_retry->isActive())
        m_retry->start();
    if (sender.isEmpty()) {
        emit sendEnded(Outcome::failed(QStringLiteral("не найдена программа vardex-send")));
        return;
    }
    for (const QString &name : entries) {
        const QString path = queueFolder() + u'/' + name;
        if (m_sending.contains(path))
            continue;
        m_sending.insert(path);
        m_waiting.append(path);
    }
    sendNext();
}

void CheckedCopies::sendNext()
{
    if (m_senderRunning)
        return;
    QString path;
    while (path.isEmpty() && !m_waiting.isEmpty()) {
        path = m_waiting.takeFirst();
        if (!QFile::exists(path)) {   // gone meanwhile (sent by an earlier run of the program)
            m_sending.remove(path);
            path.clear();
        }
    }
    const QString sender = helperPath(QStringLiteral("vardex-send"));
    if (path.isEmpty() || sender.isEmpty())
        return;
    m_senderRunning = true;
    auto *process = new QProcess(this);
    // a sender that hangs (a lock, a server that stops answering) is ended: it must not hold the
    // participant's names or a transaction for every other workstation
    auto *limit = new QTimer(process);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, process, [process] { process->kill(); });
    limit->start(sendSeconds * 1000);
    const auto ended = [this, process, path](const QString &failure) {
        process->deleteLater();
        m_sending.remove(path);
        m_senderRunning = false;
        if (failure.isEmpty()) {
            emit changed();
        } else {
            EventLog::write(QStringLiteral("Проверенные копии"), QStringLiteral("Не отправлена ") + QFileInfo(path).baseName()
                                                                          + QStringLiteral(": ") + failure);
            emit sendEnded(Outcome::failed(failure));
        }
        sendNext();   // the next copy whatever became of this one: its failure is its own
    };
    connect(process, &QProcess::errorOccurred, this, [process, ended](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            ended(QStringLiteral("программа vardex-send не запустилась: ") + process->errorString());
    });
    connect(process, &QProcess::finished, this, [this, process, ended](int code, QProcess::ExitStatus status) {
        const QString answer = QString::fromUtf8(process->readAllStandardOutput().left(2000)).trimmed();
        if (status == QProcess::NormalExit && (code == 0 || code == kRefused)) {
            // sent, or set aside for good: either way out of the queue
            EventLog::write(QStringLiteral("Проверенные копии"), answer);
            if (code == 0)
                emit sendEnded(Outcome::done());
            ended({});
            return;
        }
        // the sender's "failed: " marks its answer for us; the expert reads the reason alone
        static const QString mark = QStringLiteral("failed: ");
        ended(answer.isEmpty() ? (status == QProcess::NormalExit ? QStringLiteral("отправка прервана")
                                                                : QStringLiteral("отправка не завершилась за %1 с").arg(sendSeconds))
                               : answer.startsWith(mark) ? answer.mid(mark.size()) : answer);
    });
    process->start(sender, {QStringLiteral("--net"), QString::number(m_net), path});
}
