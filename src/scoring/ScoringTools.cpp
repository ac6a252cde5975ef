/*
 * Builds a toolbar whose commands work both as buttons and as keys of the window. Two commands are
 * handed in by the caller and the third opens the statistics dialog; addCommand sets each one up
 * and sends its trigger through runCommand.
 */
#include "scoring/ScoringTools.h"

#include "data/ExpertSession.h"
#include "scoring/FiguresWindow.h"
#include "widgets/Platform.h"

ScoringTools::ScoringTools(QWidget *window, const std::function<void()> &byTask, const std::function<void()> &saveComplete)
    : QToolBar(window), m_window(window)
{
    setObjectName(QStringLiteral("ToolBarEstimate"));
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    this->byTask = addCommand(QStringLiteral("По заданию"), QKeySequence(Qt::CTRL | Qt::Key_T), "ActionByTask", byTask);
    addCommand(QStringLiteral("Сохранить заполненные"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), "ActionSaveComplete",
               saveComplete);
    addCommand(QStringLiteral("Моя статистика"), QKeySequence(Qt::CTRL | Qt::Key_I), "ActionFigures", [this] {
        auto *figures = new FiguresWindow(ExpertSession::current().expertId, m_window);
        // Nothing keeps a pointer to the dialog, so it deletes itself on closing; otherwise closed
        // ones would pile up under the window until that goes.
        figures->setAttribute(Qt::WA_DeleteOnClose);
        figures->show();
    });
}

QAction *ScoringTools::addCommand(const QString &text, const QKeySequence &key, const char *name, const std::function<void()> &command)
{
    QAction *action = addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(key);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setToolTip(text + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + QStringLiteral(")"));
    // The shortcut is heard only within widgets that hold the action, so the toolbar alone would
    // not answer while the focus is elsewhere.
    m_window->addAction(action);
    connect(action, &QAction::triggered, this, [command] { runCommand(command); });
    return action;
}
