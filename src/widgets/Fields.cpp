/*
 * Free helpers that put captions, hints and stored text on widgets and work out readable colours.
 * They keep no list of the widgets they set up; hintTabs and wheelOnlyWithFocus each install one
 * static event filter shared by the widgets passed to them. Hints also travel as status tips,
 * which Qt passes up the parent chain, so a window above has to handle them for a panel to show
 * them. The colour functions build on one another: luminance feeds contrastRatio, which readableOn
 * and keepLinksReadable use to choose.
 */
#include "widgets/Fields.h"

#include <QApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <QScopeGuard>
#include <QScrollBar>
#include <QCloseEvent>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>
#include <QTableView>
#include <QTextCursor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "widgets/Platform.h"
#include "data/Background.h"

// Each "&" is skipped and the character after it copied without a test, so "A&&B &C" gives "A&B
// C". A lone "&" at the very end is dropped.
QString plainCaption(const QString &caption)
{
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&') && ++i >= caption.size())
            break;
        out += caption.at(i);
    }
    return out;
}

QLabel *captionFor(QWidget *field, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(field);
    // Lists and grids do not take their name from a buddy: give it to them outright.
    if (field->accessibleName().isEmpty()) {
        QString name = text;
        name = plainCaption(name).replace(QLatin1Char('\n'), QLatin1Char(' '));
        // Trimmed before the colon is looked for, since a space after it would hide it: "&Name: "
        // ends up as "Name".
        name = name.simplified();
        if (name.endsWith(QLatin1Char(':')))
            name.chop(1);
        field->setAccessibleName(name);
    }
    return label;
}

void setHint(QWidget *widget, const QString &hint)
{
    widget->setAccessibleDescription(hint);
    // A tooltip that looks like markup is rendered as such: hints may quote stored texts.
    widget->setToolTip(Qt::mightBeRichText(hint) ? QStringLiteral("<qt>") + hint.toHtmlEscaped() + QStringLiteral("</qt>")
                                                 : hint);
    widget->setStatusTip(hint);
}

namespace {
// Tabs have tooltips but no status tips of their own, so the hovered tab's tooltip is sent as one.
// The last tip sent is kept on the bar itself, which is what lets one filter serve several bars.
class TabHints : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseMove && event->type() != QEvent::Leave)
            return false;
        auto *bar = static_cast<QTabBar *>(watched);
        // Leaving the bar counts as being over no tab: the tip is then empty, and sending it
        // clears the hint.
        const int tab = event->type() == QEvent::MouseMove
            ? bar->tabAt(static_cast<QMouseEvent *>(event)->position().toPoint()) : -1;
        const QString tip = tab >= 0 ? bar->tabToolTip(tab) : QString();
        // Mouse moves come in streams; an event goes out only when the tip differs from the last
        // one.
        if (tip != bar->property("shownHint").toString()) {
            bar->setProperty("shownHint", tip);
            QStatusTipEvent hint(tip);
            QCoreApplication::sendEvent(bar, &hint);
        }
        return false;
    }
};
} // namespace

void hintTabs(QTabWidget *tabs)
{
    static TabHints filter;
    // Without tracking, moves arrive only while a button is held down.
    tabs->tabBar()->setMouseTracking(true);
    tabs->tabBar()->installEventFilter(&filter);
}

void showAsStars(QLineEdit *edit)
{
    edit->setEchoMode(QLineEdit::Password);
    // 42 is the character code of "*". The property matters only in an echo mode that masks, hence
    // the mode set above.
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // The default format guesses whether a text is markup and would render it.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QPushButton *hintedButton(QWidget *parent, const QString &caption, const char *objectName, const QString &hint)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(objectName));
    setHint(button, hint);
    return button;
}

void setStoredText(QLineEdit *edit, const QString &text)
{
    // Has to come before setText, which cuts to the limit in force. The limit only grows and stays
    // raised for later typing: a value of 60 characters in a box limited to 50 leaves it at 60.
    if (text.size() > edit->maxLength())
        edit->setMaxLength(int(text.size()));
    edit->setText(text);
}

void runOffThread(const std::function<void()> &work, const std::function<void()> &meanwhile)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Override cursors form a stack, so each one set must be taken off, also when the work throws.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    runInBackground(work, meanwhile);
}

namespace {
// Hands a wheel turned over an unfocused value box to the scroll bar of the area around it.
class WheelGuard : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->hasFocus())
            return false;
        // The nearest scroll area around the box gets the event, on its vertical bar.
        for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget())
            if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) {
                QCoreApplication::sendEvent(area->verticalScrollBar(), event);
                break;
            }
        // Swallowed even when no scroll area was found, so the box's value stays as it is.
        return true;
    }
};
} // namespace

void wheelOnlyWithFocus(QWidget *widget)
{
    static WheelGuard guard;
    // Combo and spin boxes accept focus from the wheel by default; the first turn would then focus
    // the box and the filter would let it through.
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->installEventFilter(&guard);
}

bool acceptedIn(QWidget *box, const QString &refusal)
{
    if (refusal.isEmpty())
        return true;
    Platform::get().error(refusal);
    box->setFocus(Qt::OtherFocusReason);
    return false;
}

QString shownText(const QString &text, int maxChars, int maxLines)
{
    // The earlier of the two limits wins, and moving end also stops the loop. With maxLines 2,
    // "a\nb\nc" reaches its second break at index 3 and shows as "a\nb…".
    qsizetype end = qMin(text.size(), qsizetype(maxChars));
    int lines = 0;
    for (qsizetype i = 0; i < end; ++i)
        if (text.at(i) == u'\n' && ++lines >= maxLines)
            end = i;
    if (end == text.size())
        return text;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;   // never half a character
    return text.left(end) + QStringLiteral("…");
}

void showWholeText(QWidget *parent, const QString &title, const QString &text)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.resize(640, 480);
    auto *layout = new QVBoxLayout(&dialog);
    auto *box = new QPlainTextEdit(&dialog);
    box->setReadOnly(true);
    box->setAccessibleName(title);
    box->setPlainText(text);
    layout->addWidget(box);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    // The Close button has the reject role, so the box reports it through rejected.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    Platform::get().execDialog(dialog);
}

namespace {
// Undoes each channel's gamma, then weighs the channels. The weights add up to 1, so black gives 0
// and white 1.
double luminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. White on
    // black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor &background)
{
    // A tie goes to black. Grey 128 has a luminance of about 0.216: 5.3 against black, 3.9 against
    // white, so black is taken.
    return contrastRatio(background, Qt::black) >= contrastRatio(background, Qt::white) ? QColor(Qt::black) : QColor(Qt::white);
}

QColor shadeOf(const QPalette &palette)
{
    const QColor base = palette.color(QPalette::Base), text = palette.color(QPalette::Text);
    // The difference is signed, so the shade darkens a light base and lightens a dark one: 255
    // towards 0 gives 225, 30 towards 230 gives 54.
    const auto mix = [](int from, int to) { return from + (to - from) * 12 / 100; };
    return QColor(mix(base.red(), text.red()), mix(base.green(), text.green()), mix(base.blue(), text.blue()));
}

void keepLinksReadable()
{
    QPalette palette = QApplication::palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QColor window = palette.color(group, QPalette::Window), base = palette.color(group, QPalette::Base);
        const QColor text = palette.color(group, QPalette::Text);
        // Each step halves the distance to the text colour: a channel at 0 with text at 255 goes
        // to 127, then 191. It stops when the worse of the two contrasts reaches 4.5, and after
        // ten steps at the latest, as the text colour itself may fall short.
        QColor link = palette.color(group, QPalette::Link);
        // a step at a time towards the text colour, which reads on both
        for (int step = 0; step < 10 && std::min(contrastRatio(link, window), contrastRatio(link, base)) < 4.5; ++step)
            link = QColor((link.red() + text.red()) / 2, (link.green() + text.green()) / 2, (link.blue() + text.blue()) / 2);
        palette.setColor(group, QPalette::Link, link);
    }
    // Setting a palette makes the widgets update, so an unchanged one is not set again.
    if (palette != QApplication::palette())
        QApplication::setPalette(palette);
}
