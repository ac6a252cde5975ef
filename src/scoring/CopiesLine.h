#pragma once
#include <QLabel>

#include <optional>

#include "data/CheckedCopies.h"
#include "data/ScoringData.h"

// The line under the sheet about checked copies: how many wait to be sent, why the last try to
// send failed (until one goes through), and why the last copy could not be made.
class CopiesLine : public QLabel {
    Q_OBJECT
public:
    explicit CopiesLine(QWidget *parent);
    // Makes the copy of a saved work and sends the queue through the network profile `net`; a copy
    // that cannot be made says why here. The scores are stored whatever happens to it.
    void make(const CheckedCopies::Copy &copy, int net);
    void notMade(const QString &why);
    // What the checked copy of a work just saved is made of: the scan shown (original), the marks
    // and the sheet; none, and the line says why, without the work's owner or its scan.
    std::optional<CheckedCopies::Copy> copyOf(int work, int expert, const std::optional<ScoringData::WorkOwner> &owner,
                                              const QString &original, const QList<ScanMark> &marks, const ScoreSheet &sheet);

private:
    void showCopies();
    QString m_copyNote;      // why the last checked copy was not made
    QString m_sendFailure;   // why the last try to send a queued copy failed, until one goes through
};
