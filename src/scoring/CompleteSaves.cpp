/*
 * Saves all completely filled score sheets that are kept as drafts, in one go. run loads the
 * drafts, reads the works' tasks through DataReader and fills a ScoreSheet for each. Sheets with
 * gaps are set aside with a reason; the whole ones are saved one after another once the user has
 * confirmed. The stored callback gets each sheet the server did not refuse, and a summary closes
 * the run.
 */
#include "scoring/CompleteSaves.h"

#include <QHash>
#include <QProgressBar>

#include "data/DataReader.h"
#include "scoring/DraftAutosave.h"
#include "scoring/TaskControls.h"
#include "widgets/Fields.h"
#include "widgets/Platform.h"

namespace CompleteSaves {

namespace {

constexpr int kListedInSummary = 30;  // a summary box stays on the screen

// Why a kept sheet is not whole, by the task's place on screen (ascending id: the last checked first).
QString gapText(const ScoreSheet &sheet, const ScoreSheet::Refusal &gap)
{
    qsizetype place = 0;
    for (qsizetype i = 0; i < sheet.tasks().size(); ++i)
        if (sheet.tasks().at(i).id == gap.task)
            place = sheet.tasks().size() - i;
    switch (gap.rule) {
    case ScoreSheet::Rule::Unscored: return QStringLiteral("задание %1 не оценено").arg(place);
    case ScoreSheet::Rule::Comment: return QStringLiteral("у задания %1 нет комментария").arg(place);
    case ScoreSheet::Rule::Range: return QStringLiteral("оценка задания %1 вне допустимых значений").arg(place);
    // Leaves the switch for the return below, which also gives the function a result after the
    // last case.
    case ScoreSheet::Rule::Maximum: break;
    }
    return QStringLiteral("у задания %1 повреждён максимальный балл").arg(place);
}

// Here tried counts the sheets that were whole, not all the drafts. With 45 unsaved works the text
// lists 30 and ends with "и ещё 15".
QString summary(int saved, int tried, const QStringList &notSaved)
{
    QString text = QStringLiteral("Сохранено работ: %1 из %2 заполненных.").arg(saved).arg(tried);
    if (notSaved.isEmpty())
        return text;
    text += QStringLiteral("\n\nНе сохранены (остаются в черновиках):\n");
    text += notSaved.mid(0, kListedInSummary).join(u'\n');
    if (notSaved.size() > kListedInSummary)
        text += QStringLiteral("\n… и ещё %1").arg(notSaved.size() - kListedInSummary);
    return text;
}

} // namespace

// Nothing is written before the question is answered with yes. Works without a draft for this
// expert are passed over and do not appear in the summary.
void run(const QList<Work> &works, const DraftAutosave &drafts, int expert, QProgressBar *bar,
         const std::function<void(const Stored &)> &stored)
{
    // the drafts are this thread's file; the tasks come from the server, off this thread
    QHash<int, Draft> kept;
    QList<int> ids;
    for (const Work &w : works)
        if (std::optional<Draft> draft = drafts.load(w.id, expert)) {
            kept.insert(w.id, *draft);
            ids << w.id;
        }
    if (ids.isEmpty()) {
        Platform::get().information(QStringLiteral("Нет черновиков оценочных листов: сохранять нечего."));
        return;
    }
    QHash<int, QList<ScoreSheet::Task>> tasks;
    try {
        // The lambda runs on another thread, so it takes its own copy of ids. One failed read
        // discards all the tasks and ends the run with nothing saved.
        tasks = DataReader::await<QHash<int, QList<ScoreSheet::Task>>>([ids] {
            QHash<int, QList<ScoreSheet::Task>> out;
            for (int id : ids)
                out.insert(id, ScoringData::tasks(id));
            return out;
        });
    } catch (const std::exception &e) {
        Platform::get().information(withReason(QStringLiteral("Задания работ не прочитаны, ничего не сохранено"), e));
        return;
    }
    QHash<int, QString> names;   // as the summary says them: the list's text, bounded
    for (const Work &w : works)
        names.insert(w.id, shownText(w.name, 120, 1));
    QList<Stored> whole;
    QStringList notSaved;   // the work, its reason
    for (const Work &w : works) {
        if (!kept.contains(w.id))
            continue;
        Stored s{w.id, {}, ScoreSheet(tasks.value(w.id)), kept.value(w.id).marks};
        s.sheet.fill(kept.value(w.id).tasks, kCommentLength);   // as the comment box takes
        // A sheet without tasks is sorted out before firstGap is asked, and gets its own reason.
        if (s.sheet.isEmpty())
            notSaved << names.value(w.id) + QStringLiteral(" — в работе нет заданий");
        else if (const std::optional<ScoreSheet::Refusal> gap = s.sheet.firstGap())
            notSaved << names.value(w.id) + QStringLiteral(" — ") + gapText(s.sheet, *gap);
        else
            whole << s;
    }
    // No sheet can be saved, so there is no question to ask; the summary gives only the reasons.
    if (whole.isEmpty()) {
        Platform::get().information(summary(0, 0, notSaved));
        return;
    }
    if (!Platform::get().warningQuestion(QStringLiteral("Сохранить заполненные оценочные листы: %1? Сохранив результаты "
                                                        "проверки, Вы уже не сможете их изменить.")
                                             .arg(whole.size())))
        return;
    bar->setRange(0, int(whole.size()));
    bar->setValue(0);
    bar->show();
    int saved = 0;
    QString detail;   // the server's own words for a failure, under the summary's details
    for (qsizetype i = 0; i < whole.size(); ++i) {
        Stored &s = whole[i];
        const QString who = names.value(s.work);
        try {
            // The values are copied into the lambda, rows and the marked flag being worked out
            // before it starts, so the other thread does not touch whole.
            s.save = DataReader::await<ScoringData::SheetSave>([work = s.work, expert, rows = s.sheet.rows(), marked = !s.marks.isEmpty()] {
                return ScoringData::saveSheet(work, expert, rows, {}, marked);
            });
        } catch (const std::exception &e) {
            // the link or the server gone: the rest would meet the same, and stay in their drafts
            notSaved << who + QStringLiteral(" — ")
                            + withReason(QStringLiteral("ошибка при сохранении"), e).replace(QStringLiteral("\n\r"), QStringLiteral(": "));
            detail = QString::fromUtf8(e.what());
            offerOtherNetworkAfter(e);
            // With five sheets and a failure at index 2, the third gets the error as its reason,
            // the fourth and fifth are listed as interrupted, and the first two have already been
            // handled.
            for (qsizetype rest = i + 1; rest < whole.size(); ++rest)
                notSaved << names.value(whole.at(rest).work) + QStringLiteral(" — сохранение прервано");
            break;
        }
        // Counts sheets tried, so the bar moves on for a refused sheet too.
        bar->setValue(int(i + 1));
        // A refused sheet is listed with its reason and not passed to stored. Unlike an exception,
        // a refusal does not stop the sheets after it.
        if (s.save.refused >= 0) {
            notSaved << who + QStringLiteral(" — ") + s.save.refusal;
            continue;
        }
        // A work that was already scored is not counted as saved, yet it still goes to stored,
        // where the caller can tell it by s.save.outcome.
        if (s.save.outcome == ScoringData::ScoreSave::AlreadyScored)
            notSaved << who + QStringLiteral(" — работа уже оценена, повторное сохранение невозможно");
        else
            ++saved;
        stored(s);
    }
    // Reached after a break as well, so the bar does not stay on the screen when the run is cut
    // short.
    bar->hide();
    Platform::get().information(summary(saved, int(whole.size()), notSaved), detail);
}

} // namespace CompleteSaves
