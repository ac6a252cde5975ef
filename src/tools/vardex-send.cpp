// vardex-send: sends one queued checked copy as the participant's checked work, in a process of
// its own so that the window never waits on the database's lock or the file server.
//
//   vardex-send [--net N] ENTRY.json
//
// ENTRY.json names the work, the expert, the discipline and the participant; the copy is the
// .pdf beside it. Prints "sent STORED-NAME" once the copy is stored, removes the entry and keeps
// the copy in sent/ beside it for kKeepSentDays;
// "failed: REASON" leaves them for another try; "refused: REASON" (exit 5) sets the entry aside
// for good as ENTRY.refused with the reason in ENTRY.reason, since trying again cannot help.
// Only one sender works on an entry at a time, and none for longer than kSendSeconds.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/DataModule.h"
#include "data/SessionData.h"
#include "base/VardexError.h"
#include "data/PrivateFiles.h"
#include "data/SavedWorks.h"
#include "data/ScoringData.h"
#include "data/UploadData.h"

namespace {

constexpr unsigned kSendSeconds = 240;   // a 50 MiB copy over a slow link, and the lock's wait
constexpr qint64 kMaxEntryBytes = 64 * 1024;
// A server may answer "stored" and never have kept the file, or lose it later; the sent copy is
// the expert's other record of the marks until the results are out.
constexpr int kKeepSentDays = 30;

class Refusal : public VardexError {
public:
    using VardexError::VardexError;
};

// The entry out of the queue's way, with why: it is shown, and never tried again.
void setAside(const QString &entryPath, const QString &reason)
{
    const QString base = entryPath.left(entryPath.size() - 5);
    ::rename(QFile::encodeName(entryPath).constData(), QFile::encodeName(base + QStringLiteral(".refused")).constData());
    const int fd = PrivateFiles::create(base + QStringLiteral(".reason"));
    if (fd >= 0) {
        const QByteArray text = reason.toUtf8();
        if (::write(fd, text.constData(), size_t(text.size())) < 0) {
            // the entry is aside all the same; the window says it without the reason
        }
        ::close(fd);
    }
}

// The sent copy into `sent/` beside the queue (the owner's alone), stamped with the time it went;
// copies kept longer than kKeepSentDays go. A `sent` that is not our own folder keeps nothing.
void keepSent(const QString &pdf, const QString &entryPath)
{
    const QString base = entryPath.left(entryPath.size() - 5);
    const QString folder = base.left(base.lastIndexOf(u'/')) + QStringLiteral("/sent");
    const QByteArray f = QFile::encodeName(folder);
    ::mkdir(f.constData(), 0700);
    struct stat st {};
    if (::lstat(f.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        QFile::remove(pdf);
        return;
    }
    ::chmod(f.constData(), 0700);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QFileInfoList kept = QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &old : kept) {
        struct stat os {};
        if (::lstat(QFile::encodeName(old.filePath()).constData(), &os) == 0 && !S_ISDIR(os.st_mode)
            && os.st_mtime < now.addDays(-kKeepSentDays).toSecsSinceEpoch())
            ::unlink(QFile::encodeName(old.filePath()).constData());   // a link goes, never its target
    }
    const QString target = folder + u'/' + base.mid(base.lastIndexOf(u'/') + 1) + u'-'
                           + now.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".pdf");
    const QByteArray t = QFile::encodeName(target);
    if (::rename(QFile::encodeName(pdf).constData(), t.constData()) != 0) {
        QFile::remove(pdf);
        return;
    }
    PrivateFiles::ensure(target);   // the owner's alone, whatever mode it was queued with
    ::utimensat(AT_FDCWD, t.constData(), nullptr, AT_SYMLINK_NOFOLLOW);   // kept from when it went
}

} // namespace

int main(int argc, char *argv[])
{
    alarm(kSendSeconds);   // whatever holds it (a lock, a server that stops answering), it ends here
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int net = 0;
    if (args.size() == 3 && args[0] == QLatin1String("--net")) {
        net = args[1].toInt();
        args = args.mid(2);
    }
    QTextStream out(stdout);
    if (args.size() != 1 || net < 0 || net > 1 || !args[0].endsWith(QLatin1String(".json"))) {
        out << "failed: usage: vardex-send [--net 0|1] ENTRY.json" << Qt::endl;
        return 2;
    }
    const QString entryPath = args[0];
    struct stat st {};
    const int entryFd = PrivateFiles::openRegular(entryPath, &st);
    if (entryFd < 0 && errno == ENOENT)
        return 0;   // sent meanwhile by another sender
    QFile entry;
    if (entryFd >= 0)
        entry.open(entryFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    if (entryFd >= 0 && flock(entryFd, LOCK_EX | LOCK_NB) != 0) {
        out << "failed: another sender has it" << Qt::endl;
        return 3;
    }
    if (entryFd >= 0 && !QFile::exists(entryPath))   // the sender before this one stored it and let go
        return 0;
    try {
        if (entryFd < 0 || st.st_size > kMaxEntryBytes)
            throw Refusal(QStringLiteral("запись очереди не является обычным файлом"));
        const QJsonObject o = QJsonDocument::fromJson(entry.read(kMaxEntryBytes)).object();
        const int work = o.value(QStringLiteral("work")).toInt(), discipline = o.value(QStringLiteral("discipline")).toInt(),
                  participant = o.value(QStringLiteral("participant")).toInt(), expert = o.value(QStringLiteral("expert")).toInt();
        if (work <= 0 || discipline <= 0 || participant <= 0 || expert <= 0)
            throw Refusal(QStringLiteral("запись очереди повреждена"));
        // the copy: a regular file of ours, a whole PDF within the upload's bound, read from what was checked
        const QString pdf = entryPath.left(entryPath.size() - 5) + QStringLiteral(".pdf");
        struct stat pdfStat {};
        const int pdfFd = PrivateFiles::openRegular(pdf, &pdfStat);
        if (pdfFd < 0)
            throw Refusal(QStringLiteral("файл копии не найден или не является обычным файлом"));
        const QString opened = QStringLiteral("/proc/self/fd/%1").arg(pdfFd);
        if (pdfStat.st_size <= 0 || pdfStat.st_size > UploadData::kMaxUploadBytes)
            throw Refusal(QStringLiteral("файл копии больше %1 МиБ или пуст").arg(UploadData::kMaxUploadBytes >> 20));
        if (!isWholePdf(opened))
            throw Refusal(QStringLiteral("файл копии не является целым PDF"));

        // the network the expert chose, else the other one
        DataModule data;   // the main network first, as the program starts
        const auto reach = [&data](int n) {
            data.changeNetwork(n);
            data.connectToServer();
        };
        if (net != 0 || data.creationError()) {
            try {
                reach(net);
            } catch (const std::exception &) {
                reach(1 - net);   // its failure is the one told
            }
        }
        // the entry's work decides the period, the discipline and the participant
        const std::optional<ScoringData::WorkOwner> owner = ScoringData::ownerOf(work);
        if (!owner || owner->discipline != discipline || owner->participant != participant)
            throw Refusal(QStringLiteral("работа %1 не найдена среди работ дисциплины").arg(work));
        // no active period at all is a passing state (an administrator switching periods): tried later
        const int active = SessionData::activePeriod();
        if (active <= 0)
            throw VardexError(QStringLiteral("нет активного периода: копия будет отправлена позже"));
        if (owner->period != active)
            throw Refusal(QStringLiteral("период работы участника %1 закрыт: копия не отправляется").arg(owner->participant));
        // a copy is queued once its expert's sheet is stored: an entry naming another expert, or a
        // work this expert never scored, is not theirs to send
        if (ScoringData::workResultCount(work, expert) <= 0)
            throw Refusal(QStringLiteral("работа %1 не оценена экспертом %2: копия не отправляется").arg(work).arg(expert));
        const int area = UploadData::workArea(discipline, participant).value_or(UploadData::kDefaultArea);
        const QString name = UploadData::send(area, participant, discipline, opened, {}, QStringLiteral("checked.pdf"));
        // stored: out of the queue, the entry first so that no one sends it again
        QFile::remove(entryPath);
        keepSent(pdf, entryPath);
        out << "sent " << name << Qt::endl;
    } catch (const Refusal &e) {
        setAside(entryPath, e.message());
        out << "refused: " << e.message().simplified().left(500) << Qt::endl;
        return 5;
    } catch (const std::exception &e) {
        out << "failed: " << QString::fromUtf8(e.what()).simplified().left(500) << Qt::endl;
        return 1;
    }
    return 0;
}
