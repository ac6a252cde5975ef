#include "data/DataReader.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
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

void post(QObject *context, std::function<Answer(const QString &cannotRead)> job)
{
    if (!dataModule)
        return;
    if (!reader) {
        reader = new Reader;
        reader->thread.setObjectName(QStringLiteral("data reader"));
        reader->worker.moveToThread(&reader->thread);
        reader->thread.start();
    }
    // as the window's connection is now: the same server, the same network
    const Config config = dataModule->config();
    const int network = dataModule->net();
    QPointer<QObject> asker(context);
    QMetaObject::invokeMethod(&reader->worker, [config, network, asker, job = std::move(job)] {
        QString cannotRead;
        std::unique_ptr<DataModule> &data = reader->data;
        if (data && data->net() != network)
            data.reset();   // the expert changed networks: the reader follows
        if (!data) {
            data = std::make_unique<DataModule>(config, QStringLiteral("vardex-reader"), network);
            if (const std::exception_ptr failure = data->creationError()) {
                data.reset();   // tried again at the next read
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception &e) {
                    cannotRead = QString::fromUtf8(e.what());
                }
            }
        }
        dataModule = data.get();
        const Answer answer = job(cannotRead);
        if (!answer)
            return;
        QMetaObject::invokeMethod(qApp, [asker, answer] {
            if (asker)   // checked on the main thread, where the asker goes
                answer();
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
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
