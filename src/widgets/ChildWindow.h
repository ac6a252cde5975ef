#pragma once
#include <QDialog>
#include <QBoxLayout>
#include <QList>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QWidget>
#include <functional>

class NamedQuery;

// Base of every child window inside the main window. Closing it closes the data module's
// queries it opened, clears the class's instance pointer and destroys the window.
class ChildWindow : public QWidget {
    Q_OBJECT
public:
    // Closed by the user or the program: it only waits to be deleted, and shows nothing more.
    bool closed() const { return m_closed; }

    explicit ChildWindow(const QString &title, QWidget *parent = nullptr);
    ~ChildWindow() override;
    // Closes the window with its frame (the "Закрыть" buttons).
    void closeWindow();
    // A window where works are read (scoring, appeals): it opens at the size the expert gave it
    // last, else fills the area when its design size is less than two thirds of it.
    bool isWorkWindow() const { return m_workWindow; }
    QSize keptSize() const;   // invalid: none kept

    // Held while the window waits on work it must see to its end, its message included (a save,
    // the sheet it opens): a close asked for meanwhile (Ctrl+W, the frame's button, "Закрыть все",
    // a failed login) waits, and the window closes once the work is done. The event loop runs
    // during such waits, and a window deleted there would be used after it.
    class Busy {
    public:
        explicit Busy(ChildWindow *window);
        ~Busy();
        Busy(const Busy &) = delete;
        Busy &operator=(const Busy &) = delete;

    private:
        ChildWindow *m_window;
    };
    static int busyWindows();   // how many wait so now
    // Reading what a choice in a drop-down asked for (readLater): commands wait for it.
    bool reading() const { return m_listsComing > 0; }

signals:
    void listsIn();   // everything asked for by readLater is in (or failed)

protected:
    // storedName: the name its size is kept under in the settings; it stays what the settings
    // already hold, whatever the class is called.
    void setWorkWindow(const QString &storedName)
    {
        m_workWindow = true;
        m_storedName = storedName;
    }
    // The shared queries this window opens; aboutToClose closes them.
    void ownQueries(const QList<NamedQuery *> &queries) { m_queries = queries; }
    // What a choice in one of the window's drop-downs asks for, read off this thread (a wait
    // inside the closing drop-down would keep the keys there): `read` runs on the data thread,
    // then `show` here, told whether it read; when it did not, the expert is told why afterwards.
    // Answers come in the order asked, so the last choice is what stays on screen.
    void readLater(std::function<void()> read, std::function<void(bool read)> show);
    // The same for a list: `read` returns the data thread's query of the statement, whose rows go
    // into `shown` (emptied when they could not be read), then `then` runs.
    void readListLater(NamedQuery *shown, std::function<NamedQuery *()> read, std::function<void()> then);
    // One of the window's commands (with runCommand's messages), once what was asked for by
    // choices is in: none acts on what the choice before showed. Input waits meanwhile.
    void runWithLists(const std::function<void()> &command);
    virtual void aboutToClose() {}

public:
    // What is typed here and not stored, in the expert's words ("" when nothing): asked before
    // the program closes the window for a change of network.
    virtual QString unsavedInput() const { return {}; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QString sizeKey() const;
    bool m_closed = false;
    int m_busy = 0;
    int m_listsComing = 0;
    bool m_closeWanted = false;
    bool m_workWindow = false;
    QString m_storedName;
    QList<NamedQuery *> m_queries;
};

// Base of the modal dialogs: fixed frame, centred on the screen, created for one command.
class ModalDialog : public QDialog {
    Q_OBJECT
public:
    ModalDialog(const QString &title, int clientWidth, int clientHeight, QWidget *parent = nullptr);

    // The OK-kind button (default, accepts; "OK" unless told) and "Отмена" (rejects),
    // right-aligned in row.
    QPushButton *addOkCancel(QBoxLayout *row, const QString &okHint, const QString &cancelHint,
                             const QString &okCaption = QStringLiteral("OK"));
};

// Moves (and if need be shrinks) a child window so that it lies whole inside the area: its frame
// and buttons always reachable.
void placeInside(QMdiArea *area, QMdiSubWindow *sub);

// The open window of a class in the area, if there is one: one closed and waiting to be deleted
// is not open any more.
template <class Form>
Form *findChildWindow(const QMdiArea *area)
{
    for (QMdiSubWindow *sub : area->subWindowList())
        if (auto *form = qobject_cast<Form *>(sub->widget()); form && !form->closed())
            return form;
    return nullptr;
}

// Opens a child window, or brings the open one to the front: one instance per class, so two
// windows never share the same query objects.
template <class Form>
Form *openChildWindow(QMdiArea *area, const std::function<Form *()> &create)
{
    if (Form *open = findChildWindow<Form>(area)) {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(open->parentWidget())) {
            if (sub->isMinimized())
                sub->showNormal();
            area->setActiveSubWindow(sub);
        }
        return open;
    }
    Form *form = create();
    const QSize designSize = form->size();
    // a window opened while another is maximised is maximised too, as in any MDI program
    const QMdiSubWindow *active = area->activeSubWindow();
    bool maximised = active && active->isMaximized();
    QMdiSubWindow *sub = area->addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(form->windowTitle());
    sub->show();
    const QSize room = area->viewport()->size();
    // Qt maximised it already (another window was): it fills the area whole, never at its design
    // size inside a maximised frame
    maximised = maximised || sub->isMaximized();
    if (!maximised) {
        // the window's client area at its design size, the frame around it; on a screen too small
        // for that, all of the main window's area
        sub->resize(sub->size() - form->size() + designSize);
        if (form->isWorkWindow()) {
            const QSize kept = form->keptSize();
            if (kept.isValid())
                sub->resize(kept.boundedTo(room));
            else if (designSize.width() * 3 < room.width() * 2 && designSize.height() * 3 < room.height() * 2)
                sub->resize(room);   // a large screen: the scan at a size it reads at
        }
    }
    maximised = maximised || sub->width() > room.width() || sub->height() > room.height();
    if (maximised)
        sub->showMaximized();
    else
        placeInside(area, sub);
    return form;
}
