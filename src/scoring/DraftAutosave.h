#pragma once
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

#include "data/DraftStore.h"

class QScrollArea;
class QTimer;
class QWidget;

// The sheet as typed, kept on this computer until it is saved: written at most once a second
// while typing, when the focus leaves the sheet and when the sheet goes. A draft that cannot be
// written is logged, and told once per window.
class DraftAutosave : public QObject {
    Q_OBJECT
public:
    // content: the draft of the sheet on screen, if there is one; sheet: where it is typed;
    // period: the active one (0: none, no drafts).
    DraftAutosave(QWidget *window, QScrollArea *sheet, int period, std::function<std::optional<Draft>()> content);
    // The window is going: what was typed is written, and nothing is watched any more.
    void finish();

    DraftStore *store() const { return m_store.get(); }
    int period() const { return m_period; }   // the active period; 0: none, no drafts
    // The works with a draft of the expert (marked in the list), read again for this expert.
    const QSet<int> &works() const { return m_works; }
    void readWorks(int expert);

    std::optional<Draft> load(int work, int expert) const;
    void edited();      // typed: written within a second
    void writeNow();    // whatever was typed since the last draft
    void writeAnyway(); // the sheet as it is, typed or not (a save that failed)
    void stop();        // the sheet goes: nothing more is written for it
    void saved(int work, int expert);   // stored in the database: the draft has served

signals:
    void worksChanged();

private:
    void write();
    void notKept(const QString &reason);

    QWidget *m_window;
    std::function<std::optional<Draft>()> m_content;
    std::unique_ptr<DraftStore> m_store;
    QTimer *m_timer;
    QMetaObject::Connection m_focusWatch;
    int m_period = 0;
    bool m_dirty = false;   // typed since the last draft was written
    bool m_failureTold = false;
    QSet<int> m_works;
};
