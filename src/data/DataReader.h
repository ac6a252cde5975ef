#pragma once
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

#include "data/VardexError.h"

// Reads that must not hold a window (the work read ahead, the counts of a progress line) run
// here: on a thread of their own with a connection of their own (a Qt SQL connection belongs to
// one thread), one after another. The face functions work there as anywhere: `dataModule` is
// the reader's own on its thread. Each answer comes back on the main thread, to the object
// that asked, and only while that object is still there.
namespace DataReader {
using Answer = std::function<void()>;
// `job` runs on the reader's thread and returns what to do with its result on the main thread;
// it is handed why the reader could not connect, or "" when it can read.
void post(QObject *context, std::function<Answer(const QString &cannotRead)> job);

// `read` there; `done` with its value, or `failed` with why not, on the main thread.
template <class T>
void read(QObject *context, std::function<T()> read, std::function<void(const T &)> done,
          std::function<void(const QString &)> failed = {})
{
    post(context, [read = std::move(read), done = std::move(done), failed = std::move(failed)](const QString &cannotRead) -> Answer {
        if (!cannotRead.isEmpty())
            return [failed, cannotRead] {
                if (failed)
                    failed(cannotRead);
            };
        try {
            return [done, value = read()] { done(value); };
        } catch (const std::exception &e) {
            return [failed, why = QString::fromUtf8(e.what())] {
                if (failed)
                    failed(why);
            };
        }
    });
}

// `work` run there while this thread's event loop goes on (the window paints, answers and timers
// arrive); input waits and is delivered afterwards, in its order, so nothing typed meanwhile acts
// on a half-done state. Returns `work`'s value, or throws what it threw (or why the reader could
// not connect), here. For writes whose outcome the caller must know before it goes on.
template <class T>
T await(std::function<T()> work);

// The reader's connection closed on its own thread and the thread ended (the data module going).
void stop();

// Runs `job` there, handed why the reader cannot connect (null when it can), and spins this
// thread's loop, user input excluded, until it is done.
void runAndWait(const std::function<void(std::exception_ptr cannotConnect)> &job);

template <class T>
T await(std::function<T()> work)
{
    std::optional<T> value;
    std::exception_ptr failure;
    runAndWait([&](std::exception_ptr cannotConnect) {
        try {
            if (cannotConnect)
                std::rethrow_exception(cannotConnect);
            value = work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*value);
}
}
