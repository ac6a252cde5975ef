#pragma once
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

#include "base/VardexError.h"
#include "data/Outcome.h"

// Work on the data that must not hold a window runs here, on threads with connections of their
// own (a Qt SQL connection belongs to one thread): reads a window only asks for (the work read
// ahead, the counts of a progress line, the earlier comments) one after another on one, and what
// a window waits for (a save, the sheet it opens) on the other, so that it never queues behind
// them. The face functions work there as anywhere: `dataModule` is that thread's own. Each
// answer comes back on the main thread, to the object that asked, and only while that object is
// still there.
namespace DataReader {
using Answer = std::function<void()>;
// `job` runs on the reader's thread and returns what to do with its result on the main thread;
// it is handed why the reader could not connect, or "" when it can read.
void post(QObject *context, std::function<Answer(const QString &cannotRead)> job);

// `read` there; `done` with its value, or `failed` with how it ended (why, and whether the
// server or the link is away for now), on the main thread.
template <class T>
void read(QObject *context, std::function<T()> read, std::function<void(const T &)> done,
          std::function<void(const Outcome &)> failed = {})
{
    post(context, [read = std::move(read), done = std::move(done), failed = std::move(failed)](const QString &cannotRead) -> Answer {
        const auto tell = [failed](Outcome outcome) -> Answer {
            return [failed, outcome] {
                if (failed)
                    failed(outcome);
            };
        };
        if (!cannotRead.isEmpty())
            return tell(Outcome::failed(cannotRead, true));
        try {
            return [done, value = read()] { done(value); };
        } catch (const ServerUnavailable &e) {
            return tell(Outcome::failed(QString::fromUtf8(e.what()), true));
        } catch (const std::exception &e) {
            return tell(Outcome::failed(QString::fromUtf8(e.what())));
        }
    });
}

// `work` run on the other thread while this thread's event loop goes on (the window paints,
// answers and timers arrive); input waits and is delivered afterwards, in its order, so nothing
// typed meanwhile acts on a half-done state. Returns `work`'s value, or throws what it threw (or
// why that thread could not connect), here. For what the caller must know before it goes on: a
// save's outcome, the sheet it opens.
template <class T>
T await(std::function<T()> work);

// The same for work that returns nothing.
void await(const std::function<void()> &work);

// `work` on the thread `await` uses, after what is queued there, without waiting for it: `done`
// then on the main thread with what it threw (or why that thread could not connect), null when it
// ran, only while `context` is still there. For what the expert waits to see but the window
// cannot wait on where it is asked (inside a closing drop-down, which keeps the keys).
void later(QObject *context, std::function<void()> work, std::function<void(std::exception_ptr failure)> done);

// The connections closed on their own threads, once the jobs queued there have ended, and
// opened again by the next job (the window that used them closing).
void release();

// The connections closed on their own threads and the threads ended (the data module going).
void stop();

// Runs `job` on that thread, handed why it cannot connect (null when it can), and spins this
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
