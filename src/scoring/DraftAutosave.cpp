/*
 * Keeps the typing of the sheet on screen in a local store. An edit raises a dirty flag and starts
 * a one-second timer; the timer, a focus change or a direct call leads to write, which asks the
 * window's callback for the draft, stores it and lowers the flag. The callback reads the screen at
 * that moment, so stop and finish must be called while the sheet is still there.
 */
#include "scoring/DraftAutosave.h"

#include <QApplication>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include "data/EventLog.h"
#include "widgets/Platform.h"

DraftAutosave::DraftAutosave(QWidget *window, QScrollArea *sheet, int period, std::function<std::optional<Draft>()> content)
    : QObject(window), m_window(window), m_content(std::move(content)), m_store(std::make_unique<DraftStore>()),
      m_timer(new QTimer(this)), m_period(period)
{
    if (!m_store->isOpen())
        EventLog::write(m_window->windowTitle(), QStringLiteral("Черновики недоступны: ") + m_store->openFailure());
    // With period 0 the drop is skipped, so a time without an active period costs no kept draft.
    if (m_period > 0)
        m_store->dropOtherPeriods(m_period);
    m_timer->setSingleShot(true);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &DraftAutosave::write);
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this, sheet](QWidget *old, QWidget *) {
        // The old widget is null when the focus comes from outside the application, and a move
        // from elsewhere in the window writes nothing.
        if (m_dirty && old && sheet->widget() && sheet->widget()->isAncestorOf(old))
            write();
    });
}

void DraftAutosave::finish()
{
    // the sheet's boxes lose the focus as they go: by then the window is no longer whole
    disconnect(m_focusWatch);
    writeNow();
}

void DraftAutosave::readWorks(int expert)
{
    m_works = m_store->works(expert, m_period);
}

std::optional<Draft> DraftAutosave::load(int work, int expert) const
{
    return m_period > 0 ? m_store->load(work, expert, m_period) : std::nullopt;
}

void DraftAutosave::edited()
{
    m_dirty = true;
    // A running timer is not restarted: edits at 0, 0.4 and 0.9 seconds give one write at 1
    // second. Restarting it would put the write off for as long as the typing goes on.
    if (!m_timer->isActive())
        m_timer->start();
}

void DraftAutosave::writeNow()
{
    if (m_dirty)
        write();
}

void DraftAutosave::writeAnyway()
{
    m_dirty = true;
    write();
}

void DraftAutosave::stop()
{
    writeNow();   // nothing typed goes with the sheet
    m_timer->stop();
}

void DraftAutosave::saved(int work, int expert)
{
    m_store->remove(work, expert);
    m_works.remove(work);
    // A timer still running then finds the flag down and writes nothing, so the removed draft does
    // not come back.
    m_dirty = false;
}

void DraftAutosave::write()
{
    m_timer->stop();
    const std::optional<Draft> draft = m_dirty && m_period > 0 ? m_content() : std::nullopt;
    if (!draft)
        return;
    try {
        m_store->save(*draft);
    } catch (const DraftStore::Failure &f) {
        // The flag stays up after a failure, so the next edit, focus change or writeNow tries
        // again.
        notKept(f.message());
        return;
    }
    m_dirty = false;
    if (!m_works.contains(draft->work)) {
        m_works.insert(draft->work);
        emit worksChanged();
    }
}

void DraftAutosave::notKept(const QString &reason)
{
    EventLog::write(m_window->windowTitle(), QStringLiteral("Черновик не сохранён: ") + reason);
    if (m_failureTold)
        return;
    // once: the expert must know that only Ctrl+S keeps a score now (a full or read-only disk);
    // after the current event, since this may run while the window is being left
    m_failureTold = true;
    QTimer::singleShot(0, this, [] {
        Platform::get().information(QStringLiteral("Черновики оценочных листов не сохраняются на этом компьютере (диск "
                                                   "заполнен или недоступен для записи). Сохраняйте каждую оценённую "
                                                   "работу в базе данных (Ctrl+S)."));
    });
}
