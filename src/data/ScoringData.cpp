#include "data/ScoringData.h"

#include <QMap>

#include <algorithm>

#include "data/DataModule.h"
#include "data/NamedQuery.h"
#include "data/SqlCatalogue.h"
#include "data/Statements.h"

namespace ScoringData {

ShownList workColumns()
{
    return {workList(), {{QStringLiteral("PrefixEncrypt"), QStringLiteral("Префикс")},
                         {QStringLiteral("classStudy"), QStringLiteral("Класс"), Qt::AlignCenter},
                         {QStringLiteral("user_id"), QStringLiteral("Код работы")}}};
}

int WorkRows::workId(int row) const { return field(row, QStringLiteral("id")).toInt(); }
QString WorkRows::prefix(int row) const { return field(row, QStringLiteral("PrefixEncrypt")).toString(); }
QString WorkRows::classStudy(int row) const { return field(row, QStringLiteral("classStudy")).toString(); }
QString WorkRows::code(int row) const { return field(row, QStringLiteral("user_id")).toString(); }
QString WorkRows::name(int row) const
{
    return prefix(row) + QStringLiteral(", класс ") + classStudy(row) + QStringLiteral(", код работы ") + code(row);
}


namespace {
Progress count(NamedQuery *q)
{
    const Progress p{q->field(QStringLiteral("scored")).toInt(), q->field(QStringLiteral("assigned")).toInt()};
    q->close();
    return p;
}
} // namespace

NamedQuery *workList()
{
    return dataModule->query(QStringLiteral("GETestimate"));
}

NamedQuery *readWorkList(int expert)
{
    return workList()->reopen({{QStringLiteral("userID"), expert}});
}

ListRead workListRows(int expert)
{
    return takeRows(readWorkList(expert));
}

void showWorkList(const ListRead &read)
{
    showRows(workList(), read);
}

void takeOffList(int work)
{
    workList()->removeRow(WorkRows(workList()).rowOf(work));
}

void closeQueries()
{
    dataModule->query(QStringLiteral("GETestimateWork"))->close();
    dataModule->query(QStringLiteral("GETestimate"))->close();
}

Progress expertProgress(int expert)
{
    return count(dataModule->query(QStringLiteral("GETprogressExpert"))->reopen({{QStringLiteral("userID"), expert}}));
}

Progress disciplineProgress(int expert, int work)
{
    return count(dataModule->query(QStringLiteral("GETprogressDiscipline"))
                     ->reopen({{QStringLiteral("userID"), expert}, {QStringLiteral("untestID"), work}}));
}

QList<ScoreSheet::Task> tasks(int work)
{
    NamedQuery *q = dataModule->query(QStringLiteral("GETestimateWork"))->reopen({{QStringLiteral("untestID"), work}});
    QList<ScoreSheet::Task> out;
    for (q->first(); !q->eof(); q->next())
        out.append({q->field(QStringLiteral("id")).toInt(), q->field(QStringLiteral("maxestimation")).toInt(),
                    q->field(QStringLiteral("titletask")).toString()});
    return out;
}

WorkScan scanOf(int work)
{
    NamedQuery *q = dataModule->query(QStringLiteral("GETworkFile"))->reopen({{QStringLiteral("untestID"), work}});
    WorkScan scan{work, {}, {}, {}};
    if (q->recordCount() > 0) {
        scan.bodyFile = q->field(QStringLiteral("bodyFile")).toString();
        scan.discipline = q->field(QStringLiteral("nameEdu")).toString();
    }
    q->close();
    return scan;
}

QHash<int, WorkScan> listedScans(int expert)
{
    QHash<int, WorkScan> scans;
    for (const QVariantMap &row : queryRows(QStringLiteral("GETestimateScans"), {{QStringLiteral("userID"), expert}})) {
        const int work = row.value(QStringLiteral("id")).toInt();
        scans.insert(work, {work, row.value(QStringLiteral("bodyFile")).toString(), row.value(QStringLiteral("nameEdu")).toString(), {}});
    }
    return scans;
}

namespace {
std::optional<WorkOwner> ownerFrom(const QList<QVariantMap> &rows)   // GETcheckedWork's
{
    if (rows.isEmpty())
        return std::nullopt;
    const QVariantMap &r = rows.first();
    return WorkOwner{r.value(QStringLiteral("educationallistID")).toInt(), r.value(QStringLiteral("user_id")).toInt(),
                     r.value(QStringLiteral("nameEdu")).toString(), r.value(QStringLiteral("PrefixEncrypt")).toString(),
                     r.value(QStringLiteral("period_id")).toInt(), r.value(QStringLiteral("classStudy")).toString()};
}
} // namespace

std::optional<WorkOwner> ownerOf(int work)
{
    return ownerFrom(queryRows(QStringLiteral("GETcheckedWork"), {{QStringLiteral("untestID"), work}}));
}

QHash<int, QStringList> earlierComments(int expert, int work)
{
    NamedQuery *q = dataModule->query(QStringLiteral("GETexpertComments"))
                        ->reopen({{QStringLiteral("userID"), expert}, {QStringLiteral("untestID"), work},
                                  {QStringLiteral("most"), kEarlierCommentsRead}});
    QHash<int, QStringList> out;   // in the server's order: the most used first
    for (q->first(); !q->eof(); q->next()) {
        QStringList &ofTask = out[q->field(QStringLiteral("task")).toInt()];
        if (ofTask.size() < kEarlierCommentsPerTask)
            ofTask << q->field(QStringLiteral("comment")).toString();
    }
    q->close();
    return out;
}


QString commentRefusal(const QString &comment)
{
    return storableRefusal(QStringLiteral("zet_result"), QStringLiteral("commentestimate"), comment);
}

int workResultCount(int work, int expert)
{
    return queryValue(QStringLiteral("GETworkResults"), {{QStringLiteral("untestID"), work}, {QStringLiteral("userID"), expert}},
                      QStringLiteral("countResult"))
        .toInt();
}

namespace {

const QString kSheetRows = QStringLiteral("GETworkResultRows");

QueryParams sheetOf(int work, int expert)
{
    return {{QStringLiteral("untestID"), work}, {QStringLiteral("userID"), expert}};
}

// Whether these rows of a stored sheet hold these scores and comments, task by task. Trailing
// spaces aside: a fixed-width column gives a comment back without them.
bool sameSheet(const QList<QVariantMap> &rows, const QList<TaskScore> &scores)
{
    const auto comment = [](QString text) {
        while (text.endsWith(u' '))
            text.chop(1);
        return text;
    };
    QMap<int, QPair<int, QString>> stored, ours;
    for (const QVariantMap &row : rows)
        stored.insert(row.value(QStringLiteral("task")).toInt(),
                      {row.value(QStringLiteral("score")).toInt(), comment(row.value(QStringLiteral("comment")).toString())});
    for (const TaskScore &s : scores)
        ours.insert(s.task, {s.score, comment(s.comment)});
    return stored == ours;
}

// One try of saveScores.
ScoreSave saveScoresOnce(int work, int expert, const QList<TaskScore> &scores, const std::function<void(int)> &progress,
                         std::optional<WorkOwner> *owner)
{
    try {
        // One round trip whatever the number of tasks: the work marked checked, which holds its
        // row as a locking read would; this expert's results counted; the sheet inserted only
        // when there are none; what the count found; the commit. A statement that fails stops
        // the text there, and the transaction is rolled back with the mark.
        Transaction transaction(*dataModule, Transaction::InBatch{});
        QList<RuntimeSql::ResultRow> rows;
        for (const TaskScore &s : scores)
            rows.append({s.task, s.score, sqlText(s.comment)});
        QStringList texts{QString::fromLatin1(Transaction::kBegin), statementText(QStringLiteral("checkWork"), {{QStringLiteral("untestID"), work}})};
        texts << RuntimeSql::insertResultsUnlessScored(work, expert, rows);
        const qsizetype ownerAt = texts.size();
        if (owner)   // what the checked copy needs, read with the save
            texts << statementText(QStringLiteral("GETcheckedWork"), {{QStringLiteral("untestID"), work}});
        const qsizetype countAt = texts.size();
        texts << RuntimeSql::scoredBefore() << QStringLiteral("COMMIT");
        // The sheet as stored once the commit is done. A cluster node may roll a transaction back
        // for another node's commit of the same work and still answer each statement of the text,
        // the commit too, as done: what is stored decides, not the answer.
        const qsizetype storedAt = texts.size();
        texts << statementText(kSheetRows, sheetOf(work, expert));
        if (progress)
            progress(0);
        const QList<QList<QVariantMap>> results = runBatchResults(texts);
        transaction.committedInBatch();
        if (owner)
            *owner = ownerFrom(results.value(ownerAt));
        if (results.value(countAt).value(0).value(QStringLiteral("countResult")).toInt() > 0)
            return ScoreSave::AlreadyScored;   // nothing inserted: the stored sheet stays as it was
        if (!sameSheet(results.value(storedAt), scores)) {
            if (!results.value(storedAt).isEmpty())
                return ScoreSave::AlreadyScored;   // another workstation's sheet is the one kept
            // nothing kept: the rollback was a conflict the server did not report; safe to repeat
            throw LockConflict(QStringLiteral("Сервер базы данных отменил сохранение: другая операция меняла ту же работу. "
                                              "Ничего не сохранено."));
        }
        if (progress)
            progress(int(scores.size()));
        return ScoreSave::Saved;
    } catch (const DuplicateRow &) {
        // Rolled back. The one-sheet key refuses a sheet stored meanwhile from another
        // workstation past the row lock (a cluster's other node); any other key is a refusal
        // like any other, and the expert keeps the sheet. The server says which it was.
        if (workResultCount(work, expert) > 0)
            return ScoreSave::AlreadyScored;
        throw;
    } catch (const OutcomeUnknown &e) {
        // The link broke at the commit, or the commit was refused: the results are all there or
        // none is (one transaction). A sheet there may be another workstation's, stored past
        // this one (a cluster's other node): saved only when it is this sheet.
        if (stored([&] { return workResultCount(work, expert) > 0; })) {
            if (!sameSheet(queryRows(kSheetRows, sheetOf(work, expert)), scores))
                return ScoreSave::AlreadyScored;
            if (owner)
                *owner = ownerOf(work);
            return ScoreSave::Saved;
        }
        e.raiseNothingKept();
    }
}

} // namespace

ScoreSave saveScores(int work, int expert, const QList<TaskScore> &scores, const std::function<void(int)> &progress,
                     std::optional<WorkOwner> *owner)
{
    // the comment box takes 500 characters; a longer one is refused here, whoever hands it in,
    // never cut by a lenient server and told saved
    constexpr qsizetype kCommentLimit = 500;
    for (const TaskScore &s : scores)
        if (s.comment.size() > kCommentLimit)
            throw VardexError(QStringLiteral("Комментарий к заданию длиннее %1 символов (%2): работа не сохранена.")
                                  .arg(kCommentLimit)
                                  .arg(s.comment.size()));
    return againOnConflict([&] { return saveScoresOnce(work, expert, scores, progress, owner); });
}

SheetSave saveSheet(int work, int expert, const QList<TaskScore> &scores, const std::function<void(int)> &progress,
                    bool wantOwner)
{
    for (qsizetype i = 0; i < scores.size(); ++i)
        if (QString refusal = commentRefusal(scores.at(i).comment); !refusal.isEmpty())
            return SheetSave{i, refusal, ScoreSave::Saved, std::nullopt};
    SheetSave saved;
    saved.outcome = saveScores(work, expert, scores, progress, wantOwner ? &saved.owner : nullptr);
    return saved;
}


} // namespace ScoringData
