#include "appeals/AppealsWindow.h"
#include "data/ScoreSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>

#include "widgets/ScanPane.h"

#include "widgets/Platform.h"
#include "data/ExpertSession.h"
#include "data/AppealsData.h"
#include "data/DataReader.h"
#include "data/FileNames.h"
#include "widgets/Fields.h"


namespace {
// every other claim shaded a step from the text's background towards the text, so that it reads
// on any palette (a desktop's scheme may name no alternate colour: Qt's light one stays then)
QString shadedStyle(const QWidget *widget)
{
    return QStringLiteral("background-color: %1; color: palette(text);").arg(shadeOf(widget->palette()).name());
}
}

AppealsWindow::AppealsWindow(QWidget *parent)
    : ChildWindow(QStringLiteral("Формирование ответа на апелляцию заявителю в электронном виде"), parent)
{
    resize(1180, 620);
    setWorkWindow(QStringLiteral("TFormAppealAsnswer"));   // a scan is read here: large screens give it their room
    auto *outer = new QVBoxLayout(this);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter"));
    splitter->setChildrenCollapsible(false);
    outer->addWidget(splitter, 1);
    splitter->addWidget(buildClaims(splitter));
    splitter->addWidget(buildWork(splitter));
    splitter->setSizes({560, 620});
    outer->addLayout(buildBottom());
    bind();
    // read off this thread as the window opens; the applicant's work and claims when it is shown
    const int expert = ExpertSession::current().expertId;
    readInto(AppealsData::disciplines(), [expert] { return AppealsData::readDisciplines(expert); });
    readInto(AppealsData::applicants(), [expert, discipline = disciplineList->keyValue()] {
        return AppealsData::readApplicants(discipline, expert);
    });
    showAppealForm();
}

// The discipline and applicant lists, the appeal's form and the claims with their answers.
QWidget *AppealsWindow::buildClaims(QWidget *parent)
{
    auto *left = new QWidget(parent);
    auto *layout = new QVBoxLayout(left);
    layout->setContentsMargins(0, 0, 0, 0);
    disciplineList = addLookup(this, layout, QStringLiteral("Общеобразовательное мероприятие:"), "DBLookupComboBox1",
                                  QStringLiteral("Выбор общеобразовательного мероприятия"));
    applicantList = addLookup(this, layout, QStringLiteral("Заявитель:"), "DBLookupComboBox2",
                                  QStringLiteral("Выбор заявителя (апелляции)"));
    formLabel = new QLabel(this);
    formLabel->setObjectName(QStringLiteral("Label3"));
    formLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(formLabel);
    claimsArea = new QScrollArea(this);
    claimsArea->setObjectName(QStringLiteral("ScrollBox1"));
    claimsArea->setAccessibleName(QStringLiteral("Претензии и ответы"));
    claimsArea->setWidgetResizable(true);
    auto *area = new QWidget(claimsArea);
    m_claims = new QVBoxLayout(area);
    m_claims->addStretch();
    claimsArea->setWidget(area);
    layout->addWidget(claimsArea, 1);

    return left;
}

// The work the claims are about: its scan (the scoring window's pane, sources and cache) and the
// scores and comments each task was given.
QWidget *AppealsWindow::buildWork(QWidget *parent)
{
    auto *right = new QWidget(parent);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    workLabel = plainLabel(QString(), right);
    workLabel->setObjectName(QStringLiteral("LabelWork"));
    workLabel->setWordWrap(true);
    QFont bold = workLabel->font();
    bold.setBold(true);
    workLabel->setFont(bold);
    rightLayout->addWidget(workLabel);
    auto *work = new QSplitter(Qt::Vertical, right);
    scanPane = new ScanPane(work);
    work->addWidget(scanPane);
    auto *scores = scoresArea = new QScrollArea(work);
    scores->setObjectName(QStringLiteral("ScrollScores"));
    scores->setAccessibleName(QStringLiteral("Оценки работы по заданиям"));
    scores->setWidgetResizable(true);
    scoresLabel = plainLabel(QString(), scores);
    scoresLabel->setObjectName(QStringLiteral("LabelScores"));
    scoresLabel->setWordWrap(true);
    scoresLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    scoresLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    scores->setWidget(scoresLabel);
    work->addWidget(scores);
    work->setSizes({420, 160});
    rightLayout->addWidget(work, 1);
    return right;
}

QHBoxLayout *AppealsWindow::buildBottom()
{
    auto *bottom = new QHBoxLayout;
    auto *close = closeButton = hintedButton(this, QStringLiteral("&Закрыть"), "BitBtn1", QStringLiteral("Закрыть окно формирования ответа заявителю"));
    connect(close, &QPushButton::clicked, this, &ChildWindow::closeWindow);
    documentButton = hintedButton(this, QStringLiteral("Выгрузить"), "BitBtn3", QStringLiteral("Выгрузить и отобразить файл на локальном компьютере"));
    saveButton = hintedButton(this, QStringLiteral("&Сохранить"), "BitBtn2", QStringLiteral("Сохранить ответ на претензию по вопросу (Ctrl+S)"));
    bottom->addWidget(close);
    bottom->addStretch();
    bottom->addWidget(documentButton);
    bottom->addStretch();
    bottom->addWidget(saveButton);
    connect(saveButton, &QPushButton::clicked, this, [this] { runWithLists([this] { save(); }); });
    // Ctrl+S anywhere in the window, as in the scoring window
    bindCommandKey(this, QKeySequence::Save, [this] {
        runWithLists([this] {
            if (saveButton->isEnabled())   // the claims of the applicant chosen last
                save();
        });
    });
    connect(documentButton, &QPushButton::clicked, this, [this] { runWithLists([this] { openDocument(); }); });
    return bottom;
}

void AppealsWindow::bind()
{
    NamedQuery *disciplines = AppealsData::disciplines();
    NamedQuery *applicants = AppealsData::applicants();
    disciplineList->bind(AppealsData::disciplineLookup());
    applicantList->bind(AppealsData::applicantLookup());
    // answered later: a wait inside the closing drop-down would keep the keys there
    const auto disciplineChosen = [this] {
        readListLater(AppealsData::applicants(),
                      [discipline = disciplineList->keyValue(), expert = ExpertSession::current().expertId] {
                          return AppealsData::readApplicants(discipline, expert);
                      },
                      [this] { applicantChosen(); });
    };
    connect(disciplineList, &LookupCombo::chosen, this, disciplineChosen);
    connect(applicantList, &LookupCombo::chosen, this, [this] { applicantChosen(); });

    ownQueries({applicants, disciplines});
}

void AppealsWindow::showEvent(QShowEvent *event)
{
    ChildWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        runCommand([this] { buildAnswers(); });
    }
}

void AppealsWindow::applicantChosen()
{
    showAppealForm();
    auto read = std::make_shared<AppealsData::Applicant>();
    const int expert = ExpertSession::current().expertId;
    readLater([read, expert, applicant = applicantList->keyValue(), discipline = disciplineList->keyValue()] {
        *read = AppealsData::readApplicant(applicant, discipline, expert);
    }, [this, read, expert](bool done) { showApplicant(done ? *read : AppealsData::Applicant{}, expert, done); });
}

void AppealsWindow::buildAnswers()
{
    const int expert = ExpertSession::current().expertId;
    showApplicant(DataReader::await<AppealsData::Applicant>([expert, applicant = applicantList->keyValue(),
                                                             discipline = disciplineList->keyValue()] {
        return AppealsData::readApplicant(applicant, discipline, expert);
    }), expert, true);
}

void AppealsWindow::showAppealForm()
{
    const int form = AppealsData::appealForm(applicantList->currentIndex());
    const bool withFile = AppealsData::appealWithFile(applicantList->currentIndex());
    formLabel->setText(form == 0 && withFile ? QStringLiteral("Апелляция подана в электронном виде и представлена отдельным файлом")
                       : form == 0           ? QStringLiteral("Апелляция подана в электронном виде")
                       : form == 1           ? QStringLiteral("Апелляция представлена отдельным файлом")
                                             : QString());
}

void AppealsWindow::clearAnswers()
{
    const QList<QWidget *> controls =
        claimsArea->widget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *w : controls)
        delete w;
    m_answers.clear();
}

// The applicant's work in this discipline and period: its scan, and per task the score of the
// maximum and the comment it was given. Nothing of it stops the answering.
void AppealsWindow::showWork(const AppealsData::Applicant &read, bool known)
{
    scoresLabel->clear();
    scoresArea->verticalScrollBar()->setValue(0);   // another applicant's sheet starts at its expert's name
    const int applicant = applicantList->keyValue();
    const std::optional<AppealsData::Work> &work = read.work;
    if (!work) {
        scanPane->clear();
        workLabel->setText(applicant > 0 && known ? QStringLiteral("Работа заявителя в этом мероприятии не найдена") : QString());
        return;
    }
    workLabel->setText(QStringLiteral("Работа: ") + work->prefix + QStringLiteral(", код работы ") + QString::number(applicant));
    scanPane->showWork(work->scan);
    QStringList lines;
    for (const AppealsData::ExpertResults &e : read.results) {
        if (!lines.isEmpty())
            lines << QString();
        if (e.expert > 0)
            lines << QStringLiteral("Эксперт: ") + e.name;
        for (const AppealsData::TaskResult &r : e.tasks) {
            QString line = r.title + QStringLiteral(": ");
            if (!r.score) {
                line += QStringLiteral("не оценено");
            } else {
                line += QStringLiteral("%1 из %2").arg(*r.score).arg(ScoreSheet::maxOf({r.task, r.max, {}}));
                if (!r.comment.isEmpty())
                    line += QStringLiteral("\n    ") + r.comment;
            }
            lines << line;
        }
        if (e.scored)
            lines << ScoreSheet::totalText(e.total, e.maximum);
    }
    scoresLabel->setText(lines.join(QLatin1Char('\n')));
}

// known: false when the applicant could not be read (the expert is told why): nothing shown
void AppealsWindow::showApplicant(const AppealsData::Applicant &read, int expert, bool known)
{
    showWork(read, known);
    clearAnswers();
    const QList<AppealsData::Claim> &claims = read.claims;
    m_claimsExpert = expert;
    if (claims.isEmpty()) {
        saveButton->setEnabled(false);
        return;
    }
    saveButton->setEnabled(true);
    const bool typedIn = AppealsData::appealForm(applicantList->currentIndex()) == 0;
    documentButton->setEnabled(AppealsData::appealWithFile(applicantList->currentIndex()));
    QWidget *area = claimsArea->widget();
    // Rows come by descending task and each control goes on top: on screen by ascending task.
    auto onTop = [this](QWidget *w, const QString &name) {
        w->setObjectName(name);
        m_claims->insertWidget(0, w);
        w->show();
    };
    int n = 0;
    for (const AppealsData::Claim &c : claims) {
        ++n;
        const QString id = QString::number(c.id);
        const bool shaded = n % 2 == 0;
        auto *answer = new Memo(500, area);
        answer->setAccessibleName(QStringLiteral("Ответ на претензию: ") + c.task);
        answer->setFixedHeight(100);
        answer->setTabChangesFocus(true);   // Tab goes on, as in the score sheet; no tab is stored
        answer->setStoredText(c.answer);   // whole, however long another system wrote it
        answer->document()->setModified(false);   // what is typed from here on is unsaved
        setHint(answer, QStringLiteral("Разместите в этом поле ответ заявителю на претензию"));
        if (shaded)
            answer->setStyleSheet(shadedStyle(answer));
        // what the box still takes, under it: typing stops at the limit, and the expert sees why
        auto *count = plainLabel(QString(), area);
        count->setAlignment(Qt::AlignRight);
        const auto counted = [count, answer] {
            const int typed = int(answer->toPlainText().size());
            count->setText(QStringLiteral("Символов: %1 из %2").arg(typed).arg(answer->maxLength()));
            count->setAccessibleName(count->text());
        };
        counted();
        connect(answer, &QPlainTextEdit::textChanged, count, counted);
        onTop(count, QStringLiteral("count_") + id);
        onTop(answer, QStringLiteral("answer_") + id);
        m_answers.append({c.id, answer});
        if (!typedIn)
            continue;
        auto *claim = plainLabel(QStringLiteral("Претензия: ") + c.claim, area);
        claim->setWordWrap(true);
        claim->setAlignment(Qt::AlignLeft);
        claim->setStyleSheet(shaded ? shadedStyle(claim) : QString());
        onTop(claim, QStringLiteral("appeal_") + id);
        auto *task = plainLabel(QStringLiteral("ЗАДАНИЕ: ") + c.task, area);
        task->setWordWrap(true);
        task->setAlignment(Qt::AlignCenter);
        task->setStyleSheet(QStringLiteral("color: palette(link);"));
        onTop(task, QStringLiteral("zad_") + id);
    }
    // Tab goes claim by claim as shown (the first on top first), then to "Сохранить"
    QWidget *previous = applicantList;
    for (auto it = m_answers.crbegin(); it != m_answers.crend(); ++it) {
        QWidget::setTabOrder(previous, it->second);
        previous = it->second;
    }
    QWidget::setTabOrder(previous, saveButton);
    // then the file, closing, and the work beside the claims (its scan, its scores), each showing focus
    QWidget::setTabOrder(saveButton, documentButton);
    QWidget::setTabOrder(documentButton, closeButton);
    QWidget::setTabOrder(closeButton, scanPane->view());
    QWidget::setTabOrder(scanPane->view(), scoresArea);
}

QString AppealsWindow::unsavedInput() const
{
    for (const auto &[claim, box] : m_answers)
        if (box->document()->isModified())
            return QStringLiteral("ответы на претензии");
    return {};
}

void AppealsWindow::save()
{
    // the answers are the expert's who was shown the claims: after another login they are not
    if (!ExpertSession::current().isStill(m_claimsExpert)) {
        Platform::get().information(QStringLiteral("Претензии открыты другим пользователем. Откройте окно заново."));
        return;
    }
    QList<QPair<int, QString>> answers;
    for (const auto &[claim, box] : std::as_const(m_answers))
        answers.append({claim, box->toPlainText()});
    // checked and written off the window's thread; the window waits without taking input
    struct Saved {
        int refused = -1;   // the answer the table cannot hold: nothing written
        QString refusal;
        QList<int> notWritten;
    };
    const Saved saved = DataReader::await<Saved>([expert = m_claimsExpert, answers] {
        for (int i = 0; i < answers.size(); ++i)
            if (const QString why = AppealsData::answerRefusal(answers[i].second); !why.isEmpty())
                return Saved{i, why, {}};
        return Saved{-1, {}, AppealsData::saveAppealAnswers(expert, answers)};
    });
    if (saved.refused >= 0) {
        acceptedIn(m_answers[saved.refused].second, saved.refusal);
        return;
    }
    if (saved.notWritten.isEmpty()) {
        for (const auto &[claim, box] : std::as_const(m_answers))
            box->document()->setModified(false);   // stored as they stand
        Platform::get().information(QStringLiteral("Сохранение завершено"));
        return;
    }
    Platform::get().information(QStringLiteral("Ответ не сохранён: претензия передана другому эксперту (претензий: %1). "
                                               "Остальные ответы сохранены. Список претензий прочитан заново.")
                                    .arg(saved.notWritten.size()));
    buildAnswers();   // the claims as they stand now
}

void AppealsWindow::openDocument()
{
    Platform::get().openUrl(AppealsData::documentAddress(applicantList->keyValue(), disciplineList->keyValue()));
}
