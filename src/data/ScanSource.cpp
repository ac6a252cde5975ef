#include "data/ScanSource.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <memory>

#include "data/DataModule.h"
#include "data/DownloadEngine.h"
#include "data/Config.h"
#include "data/FileNames.h"
#include "data/SavedWorks.h"
#include "data/EventLog.h"
#include "data/PrivateFiles.h"

namespace ScanSource {

QString cacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/scans");
}

QString cachePath(const QString &bodyFile)
{
    const QByteArray digest = QCryptographicHash::hash(bodyFile.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    QString base = safeFileName(bodyFile);
    if (base.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        base.chop(4);
    return cacheFolder() + QLatin1Char('/') + capUtf8(base, 150) + QLatin1Char('-') + QString::fromLatin1(digest)
        + QStringLiteral(".pdf");
}

// (The time is set through an open file: on a closed one Qt cannot set it.)
void markUsed(const QString &path)
{
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        f.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
}

void trimCache(qint64 cap)
{
    QFileInfoList files = QDir(cacheFolder()).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files);
    std::sort(files.begin(), files.end(),
              [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() < b.lastModified(); });
    qint64 total = 0;
    for (const QFileInfo &f : files)
        total += f.size();
    for (const QFileInfo &f : files) {
        if (total <= cap)
            break;
        if (QFile::remove(f.absoluteFilePath()))
            total -= f.size();
    }
}

QString onDisk(const WorkScan &work, Source *source)
{
    const QString local = SavedWorks::find(SavedWorks::downloadFolder(safeFileName(work.discipline)), work.bodyFile);
    if (!local.isEmpty()) {
        *source = Source::Local;
        return local;
    }
    const QString cached = cachePath(work.bodyFile);
    // a link planted under a cached scan's name is neither shown nor marked: it goes, the scan is fetched
    if (PrivateFiles::removePlantedLink(cached))
        EventLog::write(QStringLiteral("Кэш сканов"), QStringLiteral("ссылка на месте скана удалена: ") + cached);
    if (isWholePdf(cached)) {
        markUsed(cached);
        *source = Source::Cache;
        return cached;
    }
    *source = Source::Server;
    return {};
}


void fetch(const WorkScan &work, QObject *context, const std::function<bool()> &stillWanted,
           const std::function<void(const Outcome &)> &done)
{
    makePrivateFolder(cacheFolder());
    auto *engine = new DownloadEngine({{documentAddress(QStringLiteral("untestedwork"), work.bodyFile), cachePath(work.bodyFile)}});
    // what came of the one file; nothing told is not a file got
    auto outcome = std::make_shared<Outcome>(Outcome::failed(QStringLiteral("не удалось получить файл с сервера")));
    QObject::connect(engine, &DownloadEngine::fileFinished, context, [outcome](int, const Outcome &ended) { *outcome = ended; });
    QObject::connect(engine, &DownloadEngine::finished, context, [stillWanted, done, outcome] {
        if (!stillWanted())
            return;   // the expert has moved on, or came back and has it from elsewhere; the file stays cached
        if (!outcome->ok()) {
            done(*outcome);
            return;
        }
        trimCache(cacheCap);
        done(Outcome::done());
    });
    engine->start();
}
} // namespace ScanSource
