/*
 * Appends failures to a log file, one tab-separated line each, and moves a full file aside before
 * writing. Each call to write goes through the whole sequence under one lock: folder, link check,
 * rotation, opening, writing. A failure to open the log is swallowed.
 */
#include "data/EventLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>

#include "data/Config.h"
#include "data/PrivateFiles.h"

namespace EventLog {

QString path()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/vardex.log");
}

namespace {

// Hashes are blanked first, while the text is still as it came. simplified() also turns tabs into
// blanks, so a text can break neither its line nor its column.
QString oneLine(QString text)
{
    static const QRegularExpression hash(QStringLiteral(R"(\$2[a-zA-Z]?\$\d\d\$[./A-Za-z0-9]{20,})"));
    text.replace(hash, QStringLiteral("[hash]"));
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.simplified();
}

// Works from the oldest down, because QFile::rename does not overwrite: with three files .2 is
// deleted, .1 becomes .2 and the current file becomes .1. The size is tested before writing, so a
// file may pass kMaxBytes by its last entry.
void rotate(const QString &file)
{
    if (QFileInfo(file).size() < kMaxBytes)
        return;
    QFile::remove(file + QStringLiteral(".%1").arg(kFiles - 1));
    for (int i = kFiles - 2; i >= 1; --i)
        QFile::rename(file + QStringLiteral(".%1").arg(i), file + QStringLiteral(".%1").arg(i + 1));
    QFile::rename(file, file + QStringLiteral(".1"));
}

} // namespace

void write(const QString &command, const QString &reason)
{
    // Held until return, so two threads cannot rotate at once.
    static QMutex lock;
    QMutexLocker guard(&lock);
    const QString file = path();
    makePrivateFolder(QFileInfo(file).path());
    const bool planted = PrivateFiles::removePlantedLink(file);
    rotate(file);
    // appended only to a file of our own: never through a link planted under its name
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    QFile out;
    if (fd < 0 || !out.open(fd, QIODevice::Append | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        // AutoCloseHandle covers only a successful open; otherwise the descriptor is closed here.
        if (fd >= 0)
            ::close(fd);
        return;   // a log that cannot be written must not stop the command
    }
    ::fchmod(fd, 0600);   // one written by an earlier version
    const QString now = QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char('\t');
    QString line = now + oneLine(command.isEmpty() ? QStringLiteral("-") : command) + QLatin1Char('\t') + oneLine(reason) + QLatin1Char('\n');
    if (planted)
        line.prepend(now + QStringLiteral("Журнал\tссылка на месте журнала удалена (журнал через неё не пишется)\n"));
    out.write(line.toUtf8());
}

} // namespace EventLog
