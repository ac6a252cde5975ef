#include "data/DataReader.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>

#include "data/DataModule.h"

namespace {

// A thread and the object that runs the jobs on it, one after another; made at its first job.
struct Reader {
    QThread thread;
    QObject worker;   // lives on the thread: jobs are queued calls to it
    std::unique_ptr<DataModule> data;   // made, used and deleted on the thread only
    std::atomic<int> queued{0};         // jobs posted and not yet ended
    int ended = 0;                      // jobs ended, on the thread: an idle close after it
};

// Two of them, each with its connection: what the window waits for (a save, the sheet it is
// opening) never queues behind what it only asked for (the read-ahead, the counts, the comments).
// A stock server takes 151 connections for all the experts: a workstation keeps the window's
// and the awaited one's, and the background one only while it has work (closed when idle a few
// seconds, reopened at the next read).
enum Lane { Background, Awaited };
Reader *readers[2] = {nullptr, nullptr};
const char *const connectionNames[2] = {"vardex-reader", "vardex-awaited"};
constexpr int kIdleCloseMs[2] = {5000, -1};

// On the main thread, the job on the window's own connection: the lane's connection was refused
// because the server takes no more (every connection taken, or this account's), and the work is
// better done there, as everything was before lanes, than refused.
void onWindowConnection(std::function<void(std::exception_ptr cannotConnect)> job)
{
    QMetaObject::invokeMethod(qApp, [job = std::move(job)] { job(nullptr); }, Qt::QueuedConnection);
}

bool takesNoMoreConnections(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ServerUnavailable &) {
        return true;
    } catch (...) {
        return false;
    }
}

// Told to the window's module on the main thread: the lamp shows the connections the expert's
// sheets and saves depend on, not only the window's own.
void tellReached(bool reached)
{
    QMetaObject::invokeMethod(qApp, [reached] {
        if (dataModule)
            emit dataModule->readerReached(reached);
    }, Qt::QueuedConnection);
}

// `job` on the lane's thread with its connection as `dataModule` there, made (again) as the
// window's connection is now: the same server, the same network.
void onReader(Lane lane, std::function<void(std::exception_ptr cannotConnect)> job)
{
    Reader *&reader = readers[lane];
    if (!reader) {
        reader = new Reader;
        reader->thread.setObjectName(QString::fromLatin1(connectionNames[lane]));
        reader->worker.moveToThread(&reader->thread);
        reader->thread.start();
    }
    const Config config = dataModule->config();
    const int network = dataModule->net();
    const bool windowConnected = dataModule->connected();
    ++reader->queued;
    QMetaObject::invokeMethod(&reader->worker, [reader, lane, config, network, windowConnected, job = std::move(job)] {
        std::exception_ptr cannotConnect;
        std::unique_ptr<DataModule> &data = reader->data;
        // the expert changed networks: the reader follows; a connection that was lost and could
        // not be opened again then (the server restarting) is made anew now
        if (data && (data->net() != network || !data->connected()))
            data.reset();
        if (!data) {
            data = std::make_unique<DataModule>(config, QString::fromLatin1(connectionNames[lane]), network, lane == Awaited);
            if ((cannotConnect = data->creationError())) {
                data.reset();   // tried again next time
            } else {
                QObject::connect(data.get(), &DataModule::afterDisconnect, qApp, [] { tellReached(false); });
                QObject::connect(data.get(), &DataModule::afterConnect, qApp, [] { tellReached(true); });
            }
            // a server that takes no more connections leaves the work to the window's connection
            tellReached(!cannotConnect || (windowConnected && takesNoMoreConnections(cannotConnect)));
        }
        dataModule = data.get();
        if (cannotConnect && windowConnected && takesNoMoreConnections(cannotConnect))
            onWindowConnection(job);
        else
            job(cannotConnect);
        const int ended = ++reader->ended;
        if (--reader->queued == 0 && kIdleCloseMs[lane] >= 0)
            QTimer::singleShot(kIdleCloseMs[lane], &reader->worker, [reader, ended] {
                if (reader->queued == 0 && reader->ended == ended)
                    reader->data.reset();
            });
    }, Qt::QueuedConnection);
}

} // namespace

namespace DataReader {

void post(QObject *context, std::function<Answer(const QString &cannotRead)> job)
{
    if (!dataModule)
        return;
    QPointer<QObject> asker(context);
    onReader(Background, [asker, job = std::move(job)](std::exception_ptr cannotConnect) {
        QString cannotRead;
        if (cannotConnect) {
            try {
                std::rethrow_exception(cannotConnect);
            } catch (const std::exception &e) {
                cannotRead = QString::fromUtf8(e.what());
            }
        }
        const Answer answer = job(cannotRead);
        if (!answer)
            return;
        QMetaObject::invokeMethod(qApp, [asker, answer] {
            if (asker)   // checked on the main thread, where the asker goes
                answer();
        }, Qt::QueuedConnection);
    });
}

void await(const std::function<void()> &work)
{
    await<bool>([&work] {
        work();
        return true;
    });
}

void runAndWait(const std::function<void(std::exception_ptr cannotConnect)> &job)
{
    if (!dataModule)
        throw VardexError(QStringLiteral("Нет соединения с базой данных"));
    QEventLoop loop;
    onReader(Awaited, [&](std::exception_ptr cannotConnect) {
        job(cannotConnect);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Input is held back, not dropped: keys and clicks come in order once the work is known.
    // The loop runs even when the work is done already, so that what it posted to this thread
    // (a save's progress) arrives before the caller goes on, as it would have over a slow link.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void later(QObject *context, std::function<void()> work, std::function<void(std::exception_ptr failure)> done)
{
    if (!dataModule)
        throw VardexError(QStringLiteral("Нет соединения с базой данных"));
    QPointer<QObject> asker(context);
    onReader(Awaited, [asker, work = std::move(work), done = std::move(done)](std::exception_ptr cannotConnect) {
        std::exception_ptr failure = cannotConnect;
        if (!failure) {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        QMetaObject::invokeMethod(qApp, [asker, done, failure] {
            if (asker)
                done(failure);
        }, Qt::QueuedConnection);
    });
}

void release()
{
    for (Reader *reader : readers)
        if (reader)   // after the jobs queued before it
            QMetaObject::invokeMethod(&reader->worker, [reader] { reader->data.reset(); }, Qt::QueuedConnection);
}

void stop()
{
    for (Reader *&reader : readers) {
        if (!reader)
            continue;
        QMetaObject::invokeMethod(&reader->worker, [reader] { reader->data.reset(); }, Qt::BlockingQueuedConnection);
        reader->thread.quit();
        reader->thread.wait();
        delete reader;
        reader = nullptr;
    }
}

} // namespace DataReader
