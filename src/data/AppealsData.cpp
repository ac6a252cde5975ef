/*
 * Runs the named statements behind appeals, turns their rows into plain values and writes an
 * expert's answers back claim by claim. The discipline and applicant lists are left open as named
 * queries, and the lookups and per-row questions read whatever the last reopening put there, so
 * the reading has to come first. Claims, works and scores are copied out instead, and their
 * queries closed before returning. For one applicant the work is found first, since its id is what
 * leads to the scores.
 */
#include "data/AppealsData.h"

#include "data/FileNames.h"

#include <QHash>
#include <QMap>

#include "data/ScoreSheet.h"

#include "data/DataModule.h"
#include "data/NamedQuery.h"
#include "data/SessionData.h"
#include "data/Statements.h"

namespace AppealsData {

Lookup disciplineLookup() { return {disciplines(), QStringLiteral("nameEdu"), QStringLiteral("id")}; }
Lookup applicantLookup() { return {applicants(), QStringLiteral("fio"), QStringLiteral("usersID")}; }

// Applicant 12, period 3 and discipline 7 give 12_3_7.docx. With no active period the middle part
// is empty but both underscores stay: 12__7.docx.
QString documentAddress(int applicant, int discipline)
{
    const int active = SessionData::activePeriod();
    const QString period = active > 0 ? QString::number(active) : QString();
    const QString file = QString::number(applicant) + QLatin1Char('_') + period + QLatin1Char('_') + QString::number(discipline)
        + QStringLiteral(".docx");
    // The leading :: picks the global function rather than this namespace's function of the same
    // name.
    return ::documentAddress(QStringLiteral("appeal"), file);
}

QString answerRefusal(const QString &answer)
{
    // The С in this column name is a Cyrillic letter, here as in claims and saveAppealAnswers:
    // copy the name, since a retyped Latin C makes a different one.
    return storableRefusal(QStringLiteral("zet_appeal"), QStringLiteral("answerСlaim"), answer);
}

namespace {
class ApplicantRows : public ListRows {
public:
    using ListRows::ListRows;
    QVariant value(int row, const char *name) const { return field(row, QLatin1String(name)); }
};
} // namespace

// A null or non-numeric value converts to 0 and so counts as typed in.
int appealForm(int applicantRow) { return ApplicantRows(applicants()).value(applicantRow, "fileOrDoc").toInt(); }

bool appealWithFile(int applicantRow) { return ApplicantRows(applicants()).value(applicantRow, "withFile").toInt() == 1; }


NamedQuery *disciplines()
{
    return dataModule->query(QStringLiteral("EDUdiplom"));
}

NamedQuery *applicants()
{
    return dataModule->query(QStringLiteral("GETappealAnswerList"));
}

NamedQuery *readDisciplines(int expert)
{
    return disciplines()->reopen({{QStringLiteral("userID"), expert}});
}

NamedQuery *readApplicants(int discipline, int expert)
{
    return applicants()->reopen({{QStringLiteral("eduID"), discipline}, {QStringLiteral("expID"), expert}});
}

QList<Claim> claims(int applicant, int discipline, int expert)
{
    NamedQuery *q = dataModule->query(QStringLiteral("appealExpertGet"))
                        ->reopen({{QStringLiteral("eduID"), discipline}, {QStringLiteral("userID"), applicant},
                                  {QStringLiteral("expID"), expert}});
    QList<Claim> out;
    for (q->first(); !q->eof(); q->next())
        out.append({q->field(QStringLiteral("id")).toInt(), q->field(QStringLiteral("titletask")).toString(),
                    q->field(QStringLiteral("claim")).toString(), q->field(QStringLiteral("answerСlaim")).toString()});
    q->close();
    return out;
}

// No row gives nullopt, which readApplicant takes as no work and so no scores to ask for; if
// several rows come, one is used.
std::optional<Work> work(int applicant, int discipline)
{
    NamedQuery *q = dataModule->query(QStringLiteral("GETappealWork"))->reopen({{QStringLiteral("userID"), applicant}, {QStringLiteral("eduID"), discipline}});
    std::optional<Work> out;
    if (q->recordCount() > 0)
        out = Work{{q->field(QStringLiteral("id")).toInt(), q->field(QStringLiteral("bodyFile")).toString(),
                    q->field(QStringLiteral("nameEdu")).toString()},
                   q->field(QStringLiteral("PrefixEncrypt")).toString()};
    q->close();
    return out;
}

// Rows come one per task and score. Say task 1 is scored 3 by expert A and 2 by expert B, and task
// 2 by nobody: both experts get both tasks, task 2 without a score, and the totals are counted
// apart.
QList<ExpertResults> results(int work, int discipline)
{
    NamedQuery *q = dataModule->query(QStringLiteral("GETappealScores"))->reopen({{QStringLiteral("untestID"), work}, {QStringLiteral("eduID"), discipline}});
    QList<TaskResult> tasks;                 // the discipline's, in order, unscored
    QMap<int, ExpertResults> byExpert;
    QHash<int, QHash<int, TaskResult>> given;   // expert -> task -> result
    for (q->first(); !q->eof(); q->next()) {
        const int task = q->field(QStringLiteral("id")).toInt();
        // Compares with the last task only, so the rows of one task must come together; a task
        // that came back later would be listed twice.
        if (tasks.isEmpty() || tasks.last().task != task)
            tasks.append({task, q->field(QStringLiteral("titletask")).toString(), q->field(QStringLiteral("maxestimation")).toInt(), {}, {}});
        const QVariant expert = q->field(QStringLiteral("expertID"));
        const QVariant score = q->field(QStringLiteral("estimate"));
        // The task is already listed by now, so an unscored one still reaches every expert's sheet
        // and counts towards the maximum.
        if (expert.isNull() || score.isNull())
            continue;
        ExpertResults &e = byExpert[expert.toInt()];
        e.expert = expert.toInt();
        e.name = q->field(QStringLiteral("fio")).toString();
        if (!given[e.expert].contains(task))   // a task given twice by one expert counts once
            given[e.expert].insert(task, {task, tasks.last().title, tasks.last().max, score.toInt(),
                                          q->field(QStringLiteral("commentestimate")).toString()});
    }
    q->close();
    if (byExpert.isEmpty())
        byExpert.insert(0, ExpertResults{});
    QList<ExpertResults> out;
    QList<ScoreSheet::Task> sheetTasks;
    for (const TaskResult &t : std::as_const(tasks))
        sheetTasks.append({t.task, t.max, t.title});
    for (ExpertResults e : std::as_const(byExpert)) {
        ScoreSheet sheet(sheetTasks);   // the total by the sheet's own rule
        for (const TaskResult &t : std::as_const(tasks)) {
            // Falls back to the bare task when this expert gave it nothing. A score of 0 is still
            // a score: the test below asks whether one is present, not its value.
            const TaskResult r = given.value(e.expert).value(t.task, t);
            e.tasks << r;
            if (r.score) {
                e.scored = true;
                sheet.setScore(t.task, QString::number(*r.score));
            }
        }
        e.total = sheet.total();
        e.maximum = sheet.maximum();
        out << e;
    }
    return out;
}

Applicant readApplicant(int applicant, int discipline, int expert)
{
    Applicant out;
    out.work = applicant > 0 ? work(applicant, discipline) : std::nullopt;
    if (out.work)
        out.results = results(out.work->scan.work, discipline);
    // Asked for even when there is no work, so claims can come back without a scan or results.
    out.claims = claims(applicant, discipline, expert);
    return out;
}

// Each answer is an update of its own. Say claims 5 and 6 both change no row: 5 is still this
// expert's and merely holds the same text, so it passes; 6 now belongs to another and is returned.
// An exception that leaves the loop ends the saving there, with later answers untried.
QList<int> saveAppealAnswers(int expert, const QList<QPair<int, QString>> &answers)
{
    QList<int> notWritten;
    for (const auto &[claim, answer] : answers) {
        // stored whole (UTF-8); an empty box is an empty text, never NULL
        const QueryParams params{{QStringLiteral("answerСlaim"), QString(QLatin1String("")) + answer}, {QStringLiteral("id"), claim},
                                 {QStringLiteral("expID"), expert}};
        const int changed = againOnConflict([&] {
            try {
                return queryExec(QStringLiteral("appealAnswerUpd"), params);
            } catch (const OutcomeUnknown &) {
                // the link broke under the update: setting the same text again is harmless either way
                return stored([&] {
                    queryExec(QStringLiteral("appealAnswerUpd"), params);
                    return true;
                }) ? 1 : 0;
            }
        });
        // no row changed: the same text stored already, or the claim is no longer this expert's
        if (changed == 0
            && queryValue(QStringLiteral("GETclaimOwned"), {{QStringLiteral("id"), claim}, {QStringLiteral("expID"), expert}},
                          QStringLiteral("owned")).toInt() == 0)
            notWritten << claim;
    }
    return notWritten;
}


} // namespace AppealsData
