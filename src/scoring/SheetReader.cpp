#include "scoring/SheetReader.h"

#include <QCoreApplication>
#include <QPointer>

#include "data/DataReader.h"
#include "data/EventLog.h"

SheetReader::SheetReader(QObject *parent, const QString &logTitle)
    : QObject(parent), m_logTitle(logTitle)
{
    DataReader::post(this, [](const QString &cannotRead) -> DataReader::Answer {
        if (cannotRead.isEmpty()) {
            try {
                ScoringData::commentRefusal(QString());
            } catch (const std::exception &) {
                // read again by the save, which says what is wrong
            }
        }
        return nullptr;
    });
}

void SheetReader::readListed(int expert, const std::function<void(const QSet<int> &)> &listed)
{
    DataReader::read<QHash<int, WorkScan>>(
        this, [expert] { return ScoringData::listedScans(expert); },
        [this, listed](const QHash<int, WorkScan> &scans) {
            m_listed = scans;
            if (listed)
                listed(QSet<int>(scans.keyBegin(), scans.keyEnd()));
        },
        [this](const Outcome &outcome) { EventLog::write(m_logTitle, QStringLiteral("Адреса сканов не прочитаны: ") + outcome.failure); });
}

std::optional<WorkScan> SheetReader::listedScan(int work) const
{
    if (const auto known = m_listed.constFind(work); known != m_listed.cend())
        return *known;
    return std::nullopt;
}

void SheetReader::readAhead(int work, int expert)
{
    if (work == m_ahead.work) {
        m_aheadAsked = 0;   // held already: a read still coming for another work is passed over
        emit aheadRead(m_ahead.scan);   // the scan pane may have moved on from it
        return;
    }
    if (work == m_aheadAsked)
        return;
    m_aheadAsked = work;
    DataReader::read<Sheet>(
        this,
        [work, expert] {
            Sheet ahead{work, ScoringData::tasks(work), ScoringData::scanOf(work), {}};
            try {
                ahead.comments = ScoringData::earlierComments(expert, work);
            } catch (const std::exception &e) {
                // only a help: the sheet is read ahead without them, and they are asked for when it opens
                EventLog::write(QStringLiteral("Оценка работ"), QStringLiteral("Прежние комментарии не прочитаны: ") + QString::fromUtf8(e.what()));
            }
            return ahead;
        },
        [this, saves = m_saves](const Sheet &ahead) {
            if (ahead.work != m_aheadAsked)
                return;   // the expert has moved on: another is read ahead now
            m_aheadAsked = 0;
            m_ahead = ahead;
            if (saves != m_saves)
                m_ahead.comments.reset();   // read before the last save: its comments are not among them
            emit aheadRead(m_ahead.scan);
        },
        [this, work](const Outcome &outcome) {
            if (work == m_aheadAsked)
                m_aheadAsked = 0;   // it is read when it is opened, as any other
            EventLog::write(m_logTitle, QStringLiteral("Следующая работа не прочитана заранее: ") + outcome.failure);
        });
}

SheetReader::Sheet SheetReader::take(int work)
{
    if (holds(work))
        return std::exchange(m_ahead, Sheet{});
    if (m_aheadAsked == work)
        m_aheadAsked = 0;   // opened before it came: read here, and its late answer passed over
    // its scan asked for at once where its address is known; the one read with the sheet follows
    // (the pane goes on with it when it is the same)
    if (const std::optional<WorkScan> known = listedScan(work))
        emit scanKnown(*known);
    // its scan's address first, so that the scan is on its way while the tasks are read
    QPointer<SheetReader> self(this);
    const QString title = m_logTitle;
    return DataReader::await<Sheet>([work, title, self] {
        Sheet read;
        read.work = work;
        try {
            read.scan = ScoringData::scanOf(work);
        } catch (const std::exception &e) {
            // the scan never stops the scoring: its pane says why
            read.scan = {work, {}, {}, QStringLiteral("не удалось узнать адрес скана (%1)").arg(reasonInWords(e))};
            EventLog::write(title, QStringLiteral("Скан работы недоступен: ") + QString::fromUtf8(e.what()));
        }
        QMetaObject::invokeMethod(qApp, [self, scan = read.scan] {
            if (self)
                emit self->scanKnown(scan);
        }, Qt::QueuedConnection);
        read.tasks = ScoringData::tasks(work);
        return read;
    });
}

void SheetReader::saved()
{
    ++m_saves;
    m_ahead.comments.reset();
}
