#pragma once
#include <QString>
#include <utility>

// How a piece of work that ran on its own ended: done, or failed with why (in words for the
// expert) and whether trying again later may help. Callers look at ok() and transient, never
// at the words.
struct Outcome {
    QString failure;          // empty: done
    bool transient = false;   // the server or the link is away for now

    bool ok() const { return failure.isEmpty(); }
    static Outcome done() { return {}; }
    static Outcome failed(QString why, bool transient = false) { return {std::move(why), transient}; }
};
