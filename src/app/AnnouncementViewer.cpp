#include "app/AnnouncementViewer.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "widgets/Platform.h"
#include "gui/RtfReader.h"
#include "data/SessionData.h"
#include "widgets/Fields.h"

AnnouncementViewer *announcementViewer = nullptr;

QColor colorFromCanvas(int value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

AnnouncementViewer::AnnouncementViewer(QWidget *parent)
    : ModalDialog(QStringLiteral("Объявлениe в АИС"), 695, 422, parent)
{
    announcementViewer = this;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    textView = new QTextEdit(this);
    textView->setObjectName(QStringLiteral("RichEdit1"));
    textView->setAccessibleName(QStringLiteral("Объявление"));
    textView->setReadOnly(true);
    textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(16);
    textView->document()->setDefaultFont(f);
    layout->addWidget(textView, 1);

    auto *panel = new QWidget(this);
    panel->setFixedHeight(41);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 4, 8, 4);
    auto *ok = new QPushButton(QStringLiteral("OK"), panel);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    ok->setDefault(true);
    ok->setCursor(Qt::PointingHandCursor);
    setHint(ok, QStringLiteral("Закрыть объявление"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    row->addStretch();
    row->addWidget(ok);
    row->addStretch();
    layout->addWidget(panel);
}

AnnouncementViewer::~AnnouncementViewer()
{
    if (announcementViewer == this)
        announcementViewer = nullptr;
}

void AnnouncementViewer::showEvent(QShowEvent *event)
{
    ModalDialog::showEvent(event);
    if (!m_filled) {
        m_filled = true;
        runCommand([this] { fillFromDatabase(); });
    }
}

void AnnouncementViewer::fillFromDatabase()
{
    const SessionData::Announcement a = SessionData::latestAnnouncement();
    fill(a.body, a.canvas);
}

void AnnouncementViewer::fill(const QString &body, int canvas)
{
    m_filled = true;
    QPalette pal = textView->palette();
    pal.setColor(QPalette::Base, colorFromCanvas(canvas));
    // the stored background is fixed: the text that has no colour of its own reads on it, whatever
    // the desktop's palette (a dark one's light text on the usual cream would not)
    pal.setColor(QPalette::Text, readableOn(colorFromCanvas(canvas)));
    textView->setPalette(pal);
    // The text is read as stored: RTF escapes decode as such, and letters typed straight into
    // the column stay themselves.
    Rtf::load(*textView->document(), body);
}
