#pragma once
#include <QDateTime>
#include <QString>

#include "data/Config.h"

// One HTML letter through the centre's mailbox, over SMTP with STARTTLS required, the server's
// certificate verified, and a time limit on the whole session.
namespace Mail {
// True when the server took the letter; raises what went wrong otherwise.
bool send(const Config &config, const QString &subject, const QString &subjectName, const QString &addressTo,
          const QString &body);
QString date(const QDateTime &when);   // a letter's Date: header value
}
