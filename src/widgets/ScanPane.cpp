#include "widgets/ScanPane.h"

#include "data/Config.h"

#include <QTimer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <QWheelEvent>
#include <memory>

#include "data/FileNames.h"
#include "gui/ScanLimits.h"
#include "gui/ScanRenderer.h"

#include <QEvent>
#include "widgets/Fields.h"
#include "gui/MarkPainter.h"

ScanPane::ScanPane(QWidget *parent)
    : QWidget(parent), m_renderer(new ScanRenderer(this)), m_spare(new ScanRenderer(this, false))
{
    setObjectName(QStringLiteral("ScanPane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // the scan's line on its own, then the page and zoom, then the mark tools: a narrow pane
    // wraps none of them into the others
    m_status = plainLabel(QString(), this);
    m_status->setObjectName(QStringLiteral("LabelScan"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    auto *top = new QHBoxLayout;
    m_view = new ScanView(this);
    m_page = plainLabel(QString(), this);
    m_page->setObjectName(QStringLiteral("LabelScanPage"));
    top->addWidget(m_page);
    connect(m_view, &ScanView::viewChanged, this, [this] { m_page->setText(pageText()); });
    const auto button = [&](const QString &text, const char *name, const QString &hint, void (ScanView::*slot)()) {
        auto *b = new QToolButton(this);
        b->setText(text);
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(hint);
        b->setFocusPolicy(Qt::NoFocus);   // the keys stay where the expert types
        setHint(b, hint);
        connect(b, &QToolButton::clicked, m_view, slot);
        top->addWidget(b);
    };
    button(QStringLiteral("−"), "ScanZoomOut", QStringLiteral("Уменьшить (Ctrl+минус)"), &ScanView::zoomOut);
    button(QStringLiteral("+"), "ScanZoomIn", QStringLiteral("Увеличить (Ctrl+плюс)"), &ScanView::zoomIn);
    button(QStringLiteral("↔"), "ScanFitWidth", QStringLiteral("По ширине (Ctrl+0)"), &ScanView::fitWidth);
    button(QStringLiteral("↻"), "ScanRotate", QStringLiteral("Повернуть на 90° (Ctrl+R)"), &ScanView::rotate);
    top->addStretch();
    layout->addLayout(top);
    m_tools = new QWidget(this);
    m_tools->setObjectName(QStringLiteral("ScanMarkTools"));
    // the tool in hand in the palette's selection colours: the style's own pressed look is faint
    // on dark palettes
    m_tools->setStyleSheet(QStringLiteral("QToolButton:checked { background-color: palette(highlight); "
                                          "color: palette(highlighted-text); border: 1px solid palette(highlighted-text); }"));
    auto *tools = new QHBoxLayout(m_tools);
    tools->setContentsMargins(0, 0, 0, 0);
    const auto toolButton = [&](const QString &text, const char *name, const QString &hint) {
        auto *b = new QToolButton(m_tools);
        b->setText(text);
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(hint);
        b->setFocusPolicy(Qt::NoFocus);
        setHint(b, hint);
        tools->addWidget(b);
        return b;
    };
    const QList<QPair<ScanView::Tool, QToolButton *>> choices{
        {ScanView::Tool::Pointer, toolButton(QStringLiteral("↖"), "ToolPointer", QStringLiteral("Указатель (Esc)"))},
        {ScanView::Tool::Tick, toolButton(QStringLiteral("✓"), "ToolTick", QStringLiteral("Галочка (1)"))},
        {ScanView::Tool::Cross, toolButton(QStringLiteral("✗"), "ToolCross", QStringLiteral("Крестик (2)"))},
        {ScanView::Tool::Note, toolButton(QStringLiteral("Т"), "ToolNote", QStringLiteral("Заметка (3)"))},
        {ScanView::Tool::Pen, toolButton(QStringLiteral("✎"), "ToolPen", QStringLiteral("Линия от руки (4)"))}};
    for (const auto &[tool, b] : choices) {
        b->setCheckable(true);
        connect(b, &QToolButton::clicked, m_view, [this, tool = tool] { m_view->setTool(tool); });
    }
    connect(m_view, &ScanView::toolChanged, this, [this, choices] {
        for (const auto &[tool, b] : choices)
            b->setChecked(m_view->tool() == tool);
    });
    choices.first().second->setChecked(true);
    QToolButton *undo = toolButton(QStringLiteral("↶"), "MarkUndo", QStringLiteral("Отменить пометку (Ctrl+Z)"));
    QToolButton *redo = toolButton(QStringLiteral("↷"), "MarkRedo", QStringLiteral("Вернуть пометку (Ctrl+Shift+Z)"));
    connect(undo, &QToolButton::clicked, m_view, &ScanView::undo);
    connect(redo, &QToolButton::clicked, m_view, &ScanView::redo);
    tools->addStretch();
    m_tools->hide();
    layout->addWidget(m_tools);
    layout->addWidget(m_view, 1);
    m_view->viewport()->installEventFilter(this);
    for (ScanRenderer *r : {m_renderer, m_spare}) {
        connect(r, &ScanRenderer::opened, this, [this, r](const QList<QSizeF> &pages) { opened(r, pages); });
        connect(r, &ScanRenderer::failed, this, [this, r](const QString &reason) { failed(r, reason); });
        connect(r, &ScanRenderer::rendered, this, [this, r](int page, QSize size, int turns, QRect clip, const QImage &image) {
            rendered(r, page, size, turns, clip, image);
        });
    }
    clear();
}

void ScanPane::setMarking(bool on)
{
    m_view->setMarking(on);
    m_tools->setVisible(on);
}

static QString sourceText(ScanPane::Source source)
{
    return source == ScanPane::Source::Local ? QStringLiteral("сохранённая копия")
        : source == ScanPane::Source::Cache  ? QStringLiteral("из кэша")
                                             : QStringLiteral("загружен с сервера");
}

void ScanPane::opened(ScanRenderer *renderer, const QList<QSizeF> &pages)
{
    if (renderer == m_renderer) {
        m_shownComing = false;
        if (m_pagesShown) {
            // opened again after a read-ahead: the view has the pages and the first one already;
            // the rest it asks for now
            m_pagesShown = false;
            m_view->viewport()->update();
            renderAhead();
            return;
        }
        m_view->setPages(m_renderer, pages);
        m_status->setText(QStringLiteral("Скан работы: страниц %1 (%2)").arg(pages.size()).arg(sourceText(m_source)));
        renderAhead();   // the view is as it will be when the next work comes
        return;
    }
    m_ahead.pages = pages;
    renderAhead();
}

// The next work's first page, at the size the view will want for it: once the shown scan has its
// pages (its scroll bar takes width from the view), or at once when there is none to wait for.
void ScanPane::renderAhead()
{
    if (m_ahead.pages.isEmpty() || m_ahead.ready || m_ahead.pixels.isValid())
        return;
    if (m_shownComing)
        return;
    m_ahead.pixels = m_view->pagePixels(m_ahead.pages, m_ahead.opensAt());
    if (m_ahead.pixels.isValid()) {
        m_spare->render(m_ahead.opensAt(), m_ahead.pixels, 0);
    } else {
        m_ahead.ready = true;   // a page too large to render whole: drawn in parts when shown
        m_spare->stop();
    }
}

void ScanPane::failed(ScanRenderer *renderer, const QString &reason)
{
    if (renderer != m_renderer) {
        m_ahead = {};   // said when that work is shown, the usual way
        m_spare->stop();
        return;
    }
    if (m_source == Source::Cache)
        QFile::remove(m_opening);   // a bad cached copy is fetched again next time
    fail(reason);
}

void ScanPane::rendered(ScanRenderer *renderer, int page, QSize size, int turns, QRect clip, const QImage &image)
{
    if (renderer == m_spare && page == m_ahead.opensAt() && turns == 0 && clip.isNull() && size == m_ahead.pixels) {
        m_ahead.first = image;
        m_ahead.ready = true;
        m_spare->stop();   // at rest a pane keeps one helper: the shown scan's
    }
}

// The view took another size (the window laid out again, a scroll bar came or went): the next
// work's first page is rendered again at the size the view now wants, so that it still shows at once.
bool ScanPane::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && !m_ahead.pages.isEmpty() && m_ahead.pixels.isValid()
        && m_view->pagePixels(m_ahead.pages, m_ahead.opensAt()) != m_ahead.pixels) {
        const bool stopped = m_ahead.ready;
        m_ahead.pixels = {};
        m_ahead.first = {};
        m_ahead.ready = false;
        if (stopped)
            m_spare->open(m_ahead.path);   // its helper has ended: opened again, then rendered
        else
            renderAhead();
    }
    return QWidget::eventFilter(watched, event);
}

ScanPane::~ScanPane()
{
    m_view->setPages(nullptr, {});
}

QString ScanPane::shownFile(int work) const
{
    return work > 0 && m_work.work == work && m_view->pageCount() > 0 ? m_opening : QString();
}

QString ScanPane::statusText() const
{
    return m_status->text();
}

QString ScanPane::pageText() const
{
    if (m_view->pageCount() == 0)
        return {};
    return QStringLiteral("стр. %1 из %2, %3 %").arg(m_view->currentPage() + 1).arg(m_view->pageCount()).arg(m_view->zoomPercent());
}

void ScanPane::clear()
{
    m_shownComing = false;
    m_pagesShown = false;
    ++m_request;
    m_work = {};
    m_source = Source::None;
    m_view->setPages(nullptr, {});
    m_renderer->close();
    m_status->setText(QStringLiteral("Скан работы появится здесь, когда работа выбрана в списке"));
}

void ScanPane::showWork(const WorkScan &work)
{
    if (work.work <= 0) {
        clear();
        return;
    }
    if (work.work == m_work.work && work.bodyFile == m_work.bodyFile)
        return;
    m_work = work;
    const quint64 request = ++m_request;
    m_source = Source::None;
    m_pagesShown = false;
    m_view->setPages(nullptr, {});
    m_renderer->close();
    if (!work.unknownWhy.isEmpty()) {
        fail(work.unknownWhy);
        m_work = {};   // asked again when the work is chosen again
        return;
    }
    if (work.bodyFile.isEmpty()) {
        fail(QStringLiteral("у работы нет файла"));
        return;
    }
    // rendered ahead: the pages and the first one are there already; the shown scan's helper
    // opens the file for the rest meanwhile (the read-ahead's has ended)
    if (prefetched(work) && QFile::exists(m_ahead.path)) {
        m_shownComing = false;
        m_source = m_ahead.source;
        m_opening = m_ahead.path;
        m_view->setPages(m_renderer, m_ahead.pages);
        if (!m_ahead.first.isNull())
            m_view->keep(m_ahead.opensAt(), m_ahead.pixels, 0, {}, m_ahead.first);
        m_status->setText(QStringLiteral("Скан работы: страниц %1 (%2)").arg(m_ahead.pages.size()).arg(sourceText(m_source)));
        m_ahead = {};
        m_pagesShown = true;
        m_renderer->open(m_opening);
        return;
    }
    // not read ahead, or not ready yet: this work goes the usual way, and what was read ahead for
    // the last one goes (its helper, opening and rendering again at a new size, would take the
    // processor from this one); the next work is read ahead for this one
    if (m_ahead.work.work > 0) {
        m_spare->stop();
        m_ahead = {};
    }
    Source source;
    const QString path = ScanSource::onDisk(work, &source);
    if (!path.isEmpty()) {
        open(path, source);
        return;
    }
    m_status->setText(QStringLiteral("Загрузка скана работы…"));
    m_shownComing = true;
    fetchShown(work, request);
}

// The shown work's scan from the server; while the server or the link is away it is asked for
// again, by itself, as long as the work stays on screen.
void ScanPane::fetchShown(const WorkScan &work, quint64 request)
{
    ScanSource::fetch(work, this, [this, request] { return request == m_request; }, [this, work, request](const Outcome &outcome) {
        if (outcome.ok()) {
            open(ScanSource::cachePath(work.bodyFile), Source::Server);
            return;
        }
        // only what is tried again by itself says so (an upload's failure is the expert's to repeat)
        fail(outcome.transient ? outcome.failure + QStringLiteral("; попытка будет повторена") : outcome.failure);
        if (outcome.transient)
            QTimer::singleShot(retryMs, this, [this, work, request] {
                if (request == m_request)
                    fetchShown(work, request);
            });
    });
}

bool ScanPane::prefetched(const WorkScan &work) const
{
    return m_ahead.ready && m_ahead.work.work == work.work && m_ahead.work.bodyFile == work.bodyFile;
}

void ScanPane::prefetch(const WorkScan &work, int page)
{
    if (work.work <= 0 || work.bodyFile.isEmpty() || (work.work == m_work.work && work.bodyFile == m_work.bodyFile)
        || (m_ahead.work.work == work.work && m_ahead.work.bodyFile == work.bodyFile))
        return;
    m_spare->close();
    m_ahead = {};
    m_ahead.work = work;
    m_ahead.page = page;
    m_ahead.request = ++m_aheadCount;
    const quint64 request = m_ahead.request;
    Source source;
    const QString path = ScanSource::onDisk(work, &source);
    const auto openAhead = [this](const QString &file, Source from) {
        m_ahead.path = file;
        m_ahead.source = from;
        m_spare->open(file);
    };
    if (!path.isEmpty()) {
        openAhead(path, source);
        return;
    }
    ScanSource::fetch(work, this, [this, request] { return m_ahead.request == request; }, [this, work, openAhead](const Outcome &outcome) {
        if (outcome.ok())
            openAhead(ScanSource::cachePath(work.bodyFile), Source::Server);
        else
            m_ahead = {};
    });
}

// Where it comes from is known at once; the pages once the helper has opened it.
void ScanPane::open(const QString &path, Source source)
{
    m_shownComing = true;
    m_source = source;
    m_opening = path;
    m_status->setText(QStringLiteral("Открытие скана…"));
    m_renderer->open(path);
}

void ScanPane::fail(const QString &reason)
{
    m_shownComing = false;
    m_pagesShown = false;
    m_source = Source::None;
    m_view->setPages(nullptr, {});
    m_renderer->close();
    m_status->setText(QStringLiteral("Скан работы недоступен: ") + reason);
    renderAhead();
}
