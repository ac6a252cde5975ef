#include "data/DataReader.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <memory>

#include "data/DataModule.h"

namespace {

// The thread and the object that runs the jobs on it; made at the first read.
struct Reader {
    QThread thread;
    QObject worker;   // lives on the thread: jobs are queued calls to it
    std::unique_ptr<DataModule> data;   // made, used and deleted on the thread only
};
Reader *reader = nullptr;

} // namespace

namespace DataReader {

// `job` on the reader's thread with the reader's connection as `dataModule` there, made (again)
// as the window's connection is now: the same server, the same network.
static void onReader(std::function<void(std::exception_ptr cannotConnect)> job)
{
    if (!reader) {
        reader = new Reader;
        reader->thread.setObjectName(QStringLiteral("data reader"));
        reader->worker.moveToThread(&reader->thread);
        reader->thread.start();
    }
    const Config config = dataModule->config();
    const int network = dataModule->net();
    QMetaObject::invokeMethod(&reader->worker, [config, network, job = std::move(job)] {
        std::exception_ptr cannotConnect;
        std::unique_ptr<DataModule> &data = reader->data;
        if (data && data->net() != network)
            data.reset();   // the expert changed networks: the reader follows
        if (!data) {
            data = std::make_unique<DataModule>(config, QStringLiteral("vardex-reader"), network);
            if ((cannotConnect = data->creationError()))
                data.reset();   // tried again next time
        }
        dataModule = data.get();
        job(cannotConnect);
    }, Qt::QueuedConnection);
}

void post(QObject *context, std::function<Answer(const QString &cannotRead)> job)
{
    if (!dataModule)
        return;
    QPointer<QObject> asker(context);
    onReader([asker, job = std::move(job)](std::exception_ptr cannotConnect) {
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

void runAndWait(const std::function<void(std::exception_ptr cannotConnect)> &job)
{
    if (!dataModule)
        throw VardexError(QStringLiteral("Нет соединения с базой данных"));
    QEventLoop loop;
    std::atomic<bool> done{false};
    onReader([&](std::exception_ptr cannotConnect) {
        job(cannotConnect);
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // input is held back, not dropped: keys and clicks come in order once the work is known
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void stop()
{
    if (!reader)
        return;
    QMetaObject::invokeMethod(&reader->worker, [] { reader->data.reset(); }, Qt::BlockingQueuedConnection);
    reader->thread.quit();
    reader->thread.wait();
    delete reader;
    reader = nullptr;
}

} // namespace DataReader
