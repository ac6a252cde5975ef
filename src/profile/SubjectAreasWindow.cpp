/*
 * Shows the subject areas as tick boxes and stores the ticked ones for one expert. The constructor
 * builds the fixed controls, fetches the areas together with the expert's choice, and creates the
 * boxes before ticking them. m_boxes pairs each box with its area id and is what ticking, checking
 * and collecting work from. m_expert is set when the window is created, so a later login does not
 * change whose choice is shown; save() compares the two before it sends anything.
 */
#include "profile/SubjectAreasWindow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/Platform.h"
#include "base/VardexError.h"
#include "data/ExpertSession.h"
#include "data/DataReader.h"
#include "data/ProfileData.h"
#include "data/SessionData.h"
#include "widgets/Fields.h"


SubjectAreasWindow::SubjectAreasWindow(QWidget *parent)
    : ChildWindow(QStringLiteral("Выбор предметной области, в которой Вы являетесь экспертом"), parent)
{
    resize(635, 652);
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Предметные области:"), this));
    top->addStretch();
    // Makes both glyph buttons. state is captured by value, so each button passes its own true or
    // false to setAllChecked() on a click.
    auto glyphButton = [this, top](const char *name, const QString &glyph, const QString &hint, bool state) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(glyph);
        b->setCursor(Qt::PointingHandCursor);
        setHint(b, hint);
        connect(b, &QToolButton::clicked, this, [this, state] { setAllChecked(state); });
        top->addWidget(b);
        return b;
    };
    selectAllButton = glyphButton("SpeedButton7", QStringLiteral("☑"), QStringLiteral("Выделить все"), true);
    clearAllButton = glyphButton("SpeedButton8", QStringLiteral("☐"), QStringLiteral("Снять выделение"), false);
    layout->addLayout(top);

    areaScroll = new QScrollArea(this);
    areaScroll->setObjectName(QStringLiteral("ScrollBox3"));
    areaScroll->setAccessibleName(QStringLiteral("Предметные области"));
    areaScroll->setWidgetResizable(true);
    m_list = new QWidget(areaScroll);
    auto *boxes = new QVBoxLayout(m_list);
    boxes->addStretch();   // the boxes stack from the top
    areaScroll->setWidget(m_list);
    layout->addWidget(areaScroll, 1);

    auto *bottom = new QHBoxLayout;
    auto *close = hintedButton(this, QStringLiteral("&Закрыть"), "BitBtn1", QStringLiteral("Закрыть окно"));
    connect(close, &QPushButton::clicked, this, &ChildWindow::closeWindow);
    saveButton = hintedButton(this, QStringLiteral("Сохранить"), "BitBtn2", QStringLiteral("Сохранить внесенные изменения"));
    connect(saveButton, &QPushButton::clicked, this, [this] { runCommand([this] { save(); }); });
    bottom->addWidget(close);
    bottom->addWidget(saveButton);
    bottom->addStretch();
    layout->addLayout(bottom);

    // the areas, ticked as the expert chose them: read off this thread as the window opens
    using Areas = std::pair<QList<QPair<int, QString>>, QList<int>>;
    // m_expert already has its value here, since member initialisers run before the constructor
    // body. The lambda gets a copy and returns both lists as one pair.
    const Areas areas = DataReader::await<Areas>([expert = m_expert] {
        return Areas{SessionData::subjectAreas(), ProfileData::chosenSubjectAreas(expert)};
    });
    buildCheckBoxes(areas.first);
    tickChosen(areas.second);
}

QList<QCheckBox *> SubjectAreasWindow::checkBoxes() const
{
    QList<QCheckBox *> boxes;
    for (const auto &[box, id] : m_boxes)
        boxes << box;
    return boxes;
}

// Deleting a box also takes it out of m_list and its layout. m_boxes must be emptied as well, or
// later methods would follow dangling pointers; pointers obtained earlier from checkBoxes() are
// invalid after this call.
void SubjectAreasWindow::clearCheckBoxes()
{
    for (const auto &[box, id] : m_boxes)
        delete box;
    m_boxes.clear();
}

void SubjectAreasWindow::buildCheckBoxes(const QList<QPair<int, QString>> &areas)
{
    clearCheckBoxes();
    auto *layout = static_cast<QVBoxLayout *>(m_list->layout());
    for (const auto &[id, name] : areas) {
        auto *box = new QCheckBox(name, m_list);
        box->setObjectName(QStringLiteral("checkSorev_") + QString::number(id));
        m_boxes.append({box, id});
        box->setCursor(Qt::PointingHandCursor);
        setHint(box, QStringLiteral("Выбрать предметную область: ") + name);
        // Inserting before the last item keeps the stretch at the bottom and the boxes in the
        // order of areas. With only the stretch, count() is 1 and the first box goes to index 0,
        // the next to index 1.
        layout->insertWidget(layout->count() - 1, box);
    }
}

// Only adds ticks and never removes one, so it expects freshly built boxes. With boxes 1, 2, 3 and
// chosen {3, 9}, box 3 is ticked and 9 is ignored.
void SubjectAreasWindow::tickChosen(const QList<int> &chosen)
{
    for (const auto &[box, id] : m_boxes)
        if (chosen.contains(id))
            box->setChecked(true);
}

void SubjectAreasWindow::setAllChecked(bool state)
{
    for (QCheckBox *box : checkBoxes())
        box->setChecked(state);
}

bool SubjectAreasWindow::anyChecked() const
{
    for (QCheckBox *box : checkBoxes())
        if (box->isChecked())
            return true;
    return false;
}

QList<int> SubjectAreasWindow::chosenIds() const
{
    QList<int> ids;
    for (const auto &[box, id] : m_boxes)
        if (box->isChecked())
            ids << id;
    return ids;
}

void SubjectAreasWindow::save()
{
    // The ticks are the choice of the expert who opened the window: nobody else's to save.
    if (ExpertSession::current().expertId <= 0) {
        Platform::get().error(QStringLiteral("Пользователь не авторизован. Выполните вход и откройте окно заново."));
        return;
    }
    // This comparison alone would pass if the window had been opened without a login and both ids
    // were 0, so the login check has to come first.
    if (ExpertSession::current().expertId != m_expert) {
        Platform::get().error(QStringLiteral("Окно открыто другим пользователем. Откройте его заново."));
        return;
    }
    if (!anyChecked()) {
        Platform::get().information(QStringLiteral("Не выбрана предметная область"));
        return;
    }
    // chosenIds() is evaluated in the capture, on this thread, so the ticks are read before the
    // save starts. The return in the handler keeps the success message from following a failure.
    try {
        // off this thread: the window paints while the server works, input waits
        DataReader::await([expert = m_expert, ids = chosenIds()] { ProfileData::saveSubjectAreas(expert, ids); });
    } catch (const std::exception &e) {
        Platform::get().error(withReason(QStringLiteral("При сохранении возникла ошибка"), e), QString::fromUtf8(e.what()));
        return;
    }
    Platform::get().information(QStringLiteral("Данные сохранены"));
}
