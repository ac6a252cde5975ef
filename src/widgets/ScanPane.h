#pragma once
#include <QAbstractScrollArea>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "data/ScanMarks.h"
#include "data/ScanSource.h"
#include "widgets/ScanView.h"

class QLabel;
class QLineEdit;
class QToolButton;
class ScanRenderer;

// The selected work's scan beside the score sheet, from where ScanSource finds it. It is opened and drawn by the helper process (ScanRenderer). A missing, broken or hostile scan
// says why in the pane's line and never stops the scoring.
class ScanPane : public QWidget {
    Q_OBJECT
public:
    static inline int retryMs = 10000;   // a scan the server could not give is asked for again this often
    using Source = ScanSource::Source;

    explicit ScanPane(QWidget *parent = nullptr);
    ~ScanPane() override;
    void showWork(const WorkScan &work);
    void clear();
    // The work likely to be shown next: its scan fetched, opened and the page it will open at
    // (its first unless told, see ScanView::openNextAt) rendered in a second helper now, so that
    // showWork() puts it on screen at once.
    void prefetch(const WorkScan &work, int page = 0);
    bool prefetched(const WorkScan &work) const;   // ready to be shown at once
    int aheadWork() const { return m_ahead.ready ? m_ahead.work.work : 0; }
    int shownWork() const { return m_work.work; }   // the work whose scan is shown or on its way

    ScanView *view() const { return m_view; }
    // The mark tools beside the scan (the scoring window's; the appeal window only reads).
    void setMarking(bool on);
    QString pageText() const;
    ScanRenderer *renderer() const { return m_renderer; }
    QString statusText() const;
    // The file the work's scan is shown from, when it is shown; "" otherwise.
    QString shownFile(int work) const;
    Source source() const { return m_source; }


private:
    void open(const QString &path, Source source);
    void fail(const QString &reason);
    void opened(ScanRenderer *renderer, const QList<QSizeF> &pages);
    void failed(ScanRenderer *renderer, const QString &reason);
    void rendered(ScanRenderer *renderer, int page, QSize size, int turns, QRect clip, const QImage &image);
    void fetchShown(const WorkScan &work, quint64 request);
    QWidget *m_tools = nullptr;
    QLabel *m_status;
    QLabel *m_page;   // "стр. N из M, Z %"
    ScanView *m_view;
    ScanRenderer *m_renderer;
    QString m_opening;   // the file the renderer is opening for the work shown
    ScanRenderer *m_spare;   // renders ahead; its helper ends once the first page is rendered
    void renderAhead();
    bool eventFilter(QObject *watched, QEvent *event) override;
    struct Ahead {
        WorkScan work;
        quint64 request = 0;
        QString path;
        Source source = Source::None;
        QList<QSizeF> pages;
        QSize pixels;
        QImage first;   // the page it opens at, rendered
        bool ready = false;
        int page = 0;   // asked for
        int opensAt() const { return page < pages.size() ? page : 0; }
    } m_ahead;
    quint64 m_aheadCount = 0;
    WorkScan m_work;   // the work whose scan is shown or on its way
    Source m_source = Source::None;
    quint64 m_request = 0;   // each showing of a work; a fetch's end applies only to its own
    bool m_shownComing = false;   // the shown work's scan is on its way (fetched or opened)
    bool m_pagesShown = false;    // the view shows the pages of the scan being opened (read ahead)
};
