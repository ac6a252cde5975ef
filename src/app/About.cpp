/*
 * Builds the modal "about" box: a raised panel with the emblem and version on the left and the
 * titles on the right, above a close button. A click on the organisation's line passes from the
 * label's release handler through runCommand to the platform's browser call. While a box exists,
 * the global pointer leads to it; the constructor sets it and the destructor clears it.
 */
#include "app/About.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/Pictures.h"
#include "widgets/Platform.h"
#include "data/Config.h"
#include "widgets/Fields.h"

AboutBox *aboutBox = nullptr;

namespace {

// A label that tells when it is clicked, for the line that opens the centre's site.
class ClickableLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Empty until assigned; a click on the label then does nothing.
    std::function<void()> onClick;

protected:
    // Any mouse button counts, and the event is not handed on to QLabel's own handler.
    void mouseReleaseEvent(QMouseEvent *) override
    {
        // Calling an empty std::function would throw, hence the test.
        if (onClick)
            runCommand(onClick);
    }
};

// Makes one centred caption owned by parent. Wrapping lets the long titles fit the column, and the
// pixel size keeps the font independent of the screen's DPI setting.
QLabel *line(QWidget *parent, const QString &text, const QColor &color, bool bold)
{
    auto *l = new QLabel(text, parent);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(13);
    f.setBold(bold);
    l->setFont(f);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

} // namespace

AboutBox::~AboutBox()
{
    // Only the box the pointer names may clear it: if a second box has replaced this one, its
    // pointer survives.
    if (aboutBox == this)
        aboutBox = nullptr;
}

AboutBox::AboutBox(QWidget *parent) : ModalDialog(QStringLiteral("О программе"), 587, 304, parent)
{
    aboutBox = this;
    auto *outer = new QVBoxLayout(this);
    auto *panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    auto *grid = new QGridLayout(panel);

    auto *emblem = new QLabel(panel);
    emblem->setPixmap(Pictures::emblem());
    emblem->setFixedSize(89, 89);
    // The emblem spans rows 0 and 1 beside the two titles, which leaves row 2 of the same column
    // for the version.
    grid->addWidget(emblem, 0, 0, 2, 1, Qt::AlignTop | Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Версия 3.0"), panel), 2, 0, Qt::AlignTop | Qt::AlignLeft);

    grid->addWidget(line(panel, QStringLiteral("Экспертная оценка результатов образовательных мероприятий региона"),
                         Qt::blue, true), 0, 1);
    grid->addWidget(line(panel, QStringLiteral("Автоматизированное рабочее место эксперта регионального этапа конкурса"),
                         Qt::blue, true), 1, 1);
    auto *legal = new ClickableLabel(
        QStringLiteral("Автономная некоммерческая организация дополнительного профессионального образования "
                       "«Образовательный центр \"Ветлан\"»"), panel);
    legal->setObjectName(QStringLiteral("Label3"));
    {
        // The same font and alignment as in line(), repeated because this label is of another
        // class; its colour stays that of the palette.
        QFont f(QStringLiteral("Tahoma"));
        f.setPixelSize(13);
        f.setBold(true);
        legal->setFont(f);
        legal->setWordWrap(true);
        legal->setAlignment(Qt::AlignCenter);
    }
    legal->setCursor(Qt::PointingHandCursor);
    const QString siteHint = QStringLiteral("Открыть сайт \"Ветлан\" в браузере по умолчанию");
    setHint(legal, siteHint);
    // The address is read from the configuration at the click, not when the box is built.
    legal->onClick = [] { Platform::get().openUrl(Config::get().siteUrl); };
    grid->addWidget(legal, 2, 1);
    grid->addWidget(line(panel, QStringLiteral("г. Вишнёвск, 2023"), Qt::black, false), 3, 1);
    // Spare width goes to the text column, so the emblem's column stays narrow.
    grid->setColumnStretch(1, 1);
    outer->addWidget(panel);

    auto *close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("OKButton"));
    close->setDefault(true);
    close->setCursor(Qt::PointingHandCursor);
    // The O inside the quotation marks is the Latin capital letter, as the centre wrote it.
    const QString closeHint = QStringLiteral("Закрыть окно \"O программе\"");
    setHint(close, closeHint);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    outer->addWidget(close, 0, Qt::AlignHCenter);
}
