#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <optional>

#include "base/VardexError.h"
#include "data/ListRows.h"

class NamedQuery;

// What the upload window reads, by name and type: the statements and their parameters stay here.
namespace UploadData {
using NamesWait = std::function<bool(int waitedMs)>;
constexpr qint64 kMaxUploadBytes = 52428800;   // 50 MiB: what the file server takes
NamedQuery *disciplines();   // the lookup's query
NamedQuery *readDisciplines(int expert);
QList<QPair<int, QString>> areas();   // id and name, in the statement's order
// The uploaded works of a discipline, of one area (0: all of them): the grid's query, opened.
NamedQuery *readUploads(int discipline, int area);
NamedQuery *uploadList(int area);   // the statement readUploads reads for the area, the other one closed
ShownList uploadColumns(NamedQuery *uploads);   // the list as the window shows it
Lookup disciplineLookup();
// A participant's number as typed or as a file's name: a positive whole number.
bool isParticipantNumber(const QString &text);
// The checks before a file goes, each "" when it passes, else what the expert is told.
// The file is a PDF, within the size the file server takes (raises when its size cannot be read).
QString sizeRefusal(const QString &path);
// The discipline has the file-name prefix its works' stored names start with. The name made here
// is only looked at: the upload reserves its own under a lock.
QString prefixRefusal(int discipline, int participant);
// Sends a checked work's file under a name reserved for it (as uploadCheckedWork does) and returns
// the stored name; raises the file server's or the database's failure, nothing kept.
// The file goes under its own name (fileName, when given, else the path's last part).
QString send(int area, int participant, int discipline, const QString &path,
             const std::function<void(qint64 done, qint64 total)> &progress = {}, const QString &fileName = {},
             const NamesWait &waiting = {});
// Forgets what the file server has shown this run of reading checked works back (see send).
void forgetFileServer();
// Deletes an upload's row, and its file on the server when no other row names it; a file server
// that fails leaves both (the error names the file).
void remove(int id, const QString &storedName);
QList<NamedQuery *> queries();   // every statement the window opens, to close with it

// The rows of the uploads list.
class UploadRows : public ListRows {
public:
    using ListRows::ListRows;
    int id(int row) const;
    QString storedName(int row) const;
    int rowOf(const QString &storedName) const { return find(QStringLiteral("bodyFile"), storedName); }   // -1: not shown
};

// The next stored name of a participant's checked work: "" when the discipline has no prefix.
QString createStoredName(int discipline, int participant);

// One checked work sent to the file server under a name reserved for it. The name is made and its
// row inserted (not yet visible to others) while a lock on the participant's names in the
// discipline is held, the file is posted under that name, and only then is the row committed: so
// no name is ever posted twice, on any server, and no row stands without its file. `post` sends the
// file under the name and returns true, or false when the server refused that name as taken
// (the next number is then tried); any other failure it throws, and nothing is kept.
// Returns the stored name. After a lost connection at the commit it looks whether the row is there.
// When the row cannot be kept after the file was posted (the link broke, the commit was lost),
// `unpost` removes the file again, so that the server keeps no file without its row.
// While another workstation holds the participant's names, `waiting` (when given) is called about
// four times a second with the milliseconds waited so far, between short tries, so that a window
// can show the wait and keep painting; it returns false when the expert gives up (UploadCancelled).
// Without it the wait is one request that blocks (the helpers, which have no window).
QString uploadCheckedWork(int area, int participant, int discipline, const std::function<bool(const QString &name)> &post,
                          const std::function<void(const QString &name)> &unpost = {}, const NamesWait &waiting = {});
// How long an upload waits for another workstation's upload of the same participant: within
// the connection's read timeout, so that the wait ends with its own message, not a lost link.
constexpr int kStoredNamesWaitDefault = 45;
inline int storedNamesWaitSeconds = kStoredNamesWaitDefault;
// Raised when every name the upload may take is held by a file on the server.
class NamesTaken : public VardexError {
public:
    using VardexError::VardexError;
};
// Raised when the expert gave up waiting for another workstation's upload: nothing was sent.
class UploadCancelled : public VardexError {
public:
    using VardexError::VardexError;
};
// The same name with the sequence number (the digits before ".pdf") one higher; "" if it has none.
QString nextStoredName(const QString &storedName);
// Deletes an upload's row and, when no other row names the same file, has deleteFile remove the
// file; the row's deletion is committed only once the file is gone, so a file server that fails
// (deleteFile raises) leaves the row and its file as they were.
void deleteCheckedWork(int id, const QString &storedName, const std::function<void()> &deleteFile);
// The area of the participant's unchecked work in the discipline, if there is one.
std::optional<int> workArea(int discipline, int participant);
// The area a checked work's name carries when the participant has no work in that discipline
// (the file server's scripts and the other systems read names with it).
constexpr int kDefaultArea = 10;

}
