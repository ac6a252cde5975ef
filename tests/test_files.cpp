// Works on the file server with real widgets (offscreen), the real database and the real file
// server: downloading unchecked works, uploading and deleting checked ones.
#include <QCheckBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QProcess>
#include <QSignalSpy>
#include <QPushButton>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QSettings>
#include <QUrl>
#include <QStandardPaths>
#include <QtTest>
#include <QScopeGuard>
#include <sys/stat.h>

#include "Session.h"
#include "data/DataReader.h"
#include "data/SavedWorks.h"
#include "TestFixture.h"
#include "app/MainWindow.h"
#include "data/DataModule.h"
#include "data/DownloadEngine.h"
#include "data/CheckedCopies.h"
#include "data/Config.h"
#include "data/FileServer.h"
#include "uploads/UploadWindow.h"
#include "downloads/DownloadWindow.h"

namespace {

QString downloadDir(const QString &discipline)
{
    return SavedWorks::downloadFolder(discipline);
}

QByteArray bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QString serverFile(const QString &folder, const QString &name) { return Fixture::filesRoot() + "/" + folder + "/" + name; }

// A scan of the given size (sparse beyond its first bytes).
QString makeScan(const QTemporaryDir &dir, const QString &name, qint64 size = 0)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("%PDF-1.4 checked scan " + name.toUtf8());
    if (size > 0)
        f.resize(size);
    return path;
}

// The expert's sheet of a work stored (one task's result), as a save leaves it.
void scored(int work, int expert)
{
    Fixture::exec(QString("INSERT INTO `zet_result` (`educationlListID`, `periodID`, `expertID`, `evalutionsystemID`, `estimate`, "
                          "`commentestimate`, `untestedworkID`) SELECT `educationallistID`, `period_id`, %2, 1, 0, '', `id` "
                          "FROM `zet_untestedwork` WHERE `id`=%1").arg(work).arg(expert));
}

// What the file server answers to a GET: status and body.
QPair<int, QByteArray> httpGet(const QString &path)
{
    QProcess curl;
    curl.start("curl", {"-s", "-w", "\n%{http_code}", Config::get().filesUrl + path});
    curl.waitForFinished(30000);
    QByteArray out = curl.readAllStandardOutput();
    const qsizetype cut = out.lastIndexOf('\n');
    return {out.mid(cut + 1).toInt(), out.left(cut)};
}

// "" when the server took it, else what it answered
QString uploadAs(const QString &path, const QString &storedName)
{
    try {
        FileServer::post("hostUploadCheckWork.php",
                         {{"attach", {}, path, QFileInfo(path).fileName(), "application/pdf"}, {"newNameFile", storedName, {}, {}, {}}});
    } catch (const FileServer::Failure &f) {
        return f.message();
    }
    return {};
}

QStringList uploads()
{
    return Fixture::rows("SELECT `user_id`, `areas_id`, `educationList_id`, `period_id`, `bodyFile` FROM `zet_testedwork` ORDER BY `id`");
}

} // namespace

class TestFiles : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        Fixture::loadDemo();
        for (const char *d : {"Математика 9 класс", "Математика 11 класс"})
            QDir(downloadDir(QString::fromUtf8(d))).removeRecursively();
        // emptied, the folder kept: it is the server's own (Apache's workers write as www-data)
        QDir stored(Fixture::filesRoot() + "/testedwork");
        for (const QString &name : stored.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            QFileInfo(stored.filePath(name)).isDir() && !QFileInfo(stored.filePath(name)).isSymLink()
                ? void(QDir(stored.filePath(name)).removeRecursively()) : void(stored.remove(name));
        UploadData::forgetFileServer();   // each test's server shows itself anew
        QDir().mkpath(Fixture::filesRoot() + "/testedwork");
    }

    void downloadAllAndSelected()
    {
        Workstation s;
        MainThreadStatements windowThread;   // the lists are read off the window's thread
        s.window.item(MenuItem::Downloads)->trigger();
        DownloadWindow *form = openWindow<DownloadWindow>();
        QVERIFY(form);
        QCOMPARE(form->works->query()->recordCount(), 4);
        QCOMPARE(windowThread.sent, QStringList());
        choose(form->disciplines, "Математика 9 класс");
        QCOMPARE(form->works->query()->recordCount(), 3);
        QCOMPARE(windowThread.sent, QStringList());   // nor is the list of a choice
        form->saveAllButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.platform.texts("information").size(), 1, 20000);
        const QString folder = downloadDir("Математика 9 класс");
        QCOMPARE(s.platform.texts("information")[0],
                 "Скачивание файлов завершено.\n\rФайлы сохранены в папке:\n\r" + folder);
        QCOMPARE(s.platform.urls, QStringList(QUrl::fromLocalFile(folder).toString()));
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
                 QStringList({"Иванов Иван Иванович.pdf", "Кузнецова Анна Петровна.pdf", "Морозов Кирилл Денисович.pdf"}));
        QCOMPARE(bytes(folder + "/Кузнецова Анна Петровна.pdf"), bytes(serverFile("untestedwork", "MA9_1_2_1002.pdf")));
        // the bars are blank at rest: no "0 / 100" or "0%"
        QCOMPARE(form->countBar->text(), QString());
        QVERIFY(form->bytesBar->value() < form->bytesBar->minimum());

        // selected rows only; nothing selected makes the folder and says so
        QDir(folder).removeRecursively();
        form->works->clearSelection();
        form->saveChosenButton->click();
        QCOMPARE(s.platform.texts("information").last(), QString("Нет выбранных файлов для скачивания"));
        QVERIFY(QFileInfo(folder).isDir());
        form->works->selectionModel()->select(form->works->model()->index(2, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        form->saveChosenButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.platform.texts("information").size(), 3, 20000);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList("Морозов Кирилл Денисович.pdf"));
    }

    // "Сохранить ВСЕ" saves into the user's documents, never beside the program (an installed
    // program's folder is /usr/bin, writable to root), and names the folder; the folder holds the
    // works only.
    void saveAllFollowsTheProgramsFolder()
    {
        const QString folder = QDir::homePath() + "/Documents/Vardex/Математика 9 класс";
        QCOMPARE(SavedWorks::downloadFolder("Математика 9 класс"), folder);
        QDir(folder).removeRecursively();
        Workstation s;
        s.window.item(MenuItem::Downloads)->trigger();
        DownloadWindow *form = openWindow<DownloadWindow>();
        choose(form->disciplines, "Математика 9 класс");
        form->saveAllButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.platform.texts("information").size(), 1, 20000);
        QCOMPARE(s.platform.texts("information")[0], "Скачивание файлов завершено.\n\rФайлы сохранены в папке:\n\r" + folder);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 QStringList({"Иванов Иван Иванович.pdf", "Кузнецова Анна Петровна.pdf", "Морозов Кирилл Денисович.pdf"}));
        QVERIFY(s.platform.texts("error").isEmpty() && s.platform.texts("toplevel").isEmpty());
        QCOMPARE(s.platform.urls.last(), QUrl::fromLocalFile(folder).toString());
        // no file manager on this computer: the folder is named, not sent to a browser
        s.platform.opens = false;
        form->saveAllButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.platform.texts("information").size(), 2, 60000);
        QCOMPARE(s.platform.texts("error"), QStringList("Не удалось открыть папку: на компьютере не найдена программа, которая "
                                                        "показывает папки. Файлы сохранены в папке:\n" + folder));
        QDir(folder).removeRecursively();
    }

    // Hundreds of small scans: the count bar changes at most ten times a second, not once per
    // file, and still ends with every file saved.
    void manySmallFilesPaceTheBar()
    {
        const int files = 300;
        QDir().mkpath(Fixture::filesRoot() + "/untestedwork");
        QStringList values;
        for (int i = 0; i < files; ++i) {
            const QString name = QString("bulk_%1.pdf").arg(i);
            QFile f(serverFile("untestedwork", name));
            f.open(QIODevice::WriteOnly);
            f.write("%PDF-1.4\n" + QByteArray(2000, 'x') + "\n%%EOF\n");
            values << QString("(%1, %2, 1, 2, 1, '%3', 0)").arg(100 + i).arg(1001 + i % 8).arg(name);
        }
        Fixture::exec("INSERT INTO `zet_untestedwork` (`id`, `user_id`, `educationallistID`, `period_id`, `areas_id`, "
                      "`bodyFile`, `checkWork`) VALUES " + values.join(','));
        Session s;
        DownloadWindow form;
        choose(form.disciplines, "Математика 9 класс");
        int changes = 0;
        connect(form.countBar, &QProgressBar::valueChanged, this, [&] { ++changes; });
        QElapsedTimer t;
        t.start();
        form.saveAllButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.platform.texts("information").size(), 1, 60000);
        const qint64 ms = t.elapsed();
        QVERIFY2(changes <= ms / 100 + 3, qPrintable(QString("%1 changes in %2 ms").arg(changes).arg(ms)));
        QCOMPARE(QDir(downloadDir("Математика 9 класс")).entryList(QDir::Files).size(), files + 3);
        for (int i = 0; i < files; ++i)
            QFile::remove(serverFile("untestedwork", QString("bulk_%1.pdf").arg(i)));
    }

    // A missing file is reported and leaves nothing; odd and equal names stay apart and inside.
    void downloadFailuresAndNames()
    {
        Fixture::exec("UPDATE `zet_users` SET `surname`='../../Злой/Хакер' WHERE `id`=1002");
        Fixture::exec("UPDATE `zet_users` SET `surname`='Иванов', `name`='Иван', `patronymic`='Иванович' WHERE `id`=1007");
        Fixture::exec("INSERT INTO `zet_untestedwork` (`id`, `user_id`, `educationallistID`, `period_id`, `areas_id`, "
                      "`bodyFile`, `checkWork`) VALUES (11, 1003, 1, 2, 1, 'нет такого #1.pdf', 0)");
        Session s;
        DownloadWindow form;
        choose(form.disciplines, "Математика 9 класс");
        form.saveAllButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.platform.texts("information").size(), 1, 20000);
        const QString folder = downloadDir("Математика 9 класс");
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
                 QStringList({"_.._Злой_Хакер Анна Петровна.pdf", "Иванов Иван Иванович (2).pdf", "Иванов Иван Иванович.pdf"}));
        QCOMPARE(bytes(folder + "/_.._Злой_Хакер Анна Петровна.pdf"), bytes(serverFile("untestedwork", "MA9_1_2_1002.pdf")));
        const QString message = s.platform.texts("information")[0];
        QVERIFY2(message.endsWith("\n\rНе удалось скачать файлов: 1\n\rСмирнов Дмитрий Олегович.pdf"), qPrintable(message));
        QVERIFY(QDir(downloadDir("")).entryList({"*.part"}, QDir::Files).isEmpty());
    }

    // However the discipline is chosen (popup, keys, wheel), the list is re-read once, for it;
    // the wheel changes the list only while it has the focus.
    void disciplineFollowsEveryWayOfChoosing()
    {
        Session s;
        DownloadWindow form;
        QVERIFY(activate(&form));
        QSignalSpy reads(dataModule->query("GETloadWork"), &NamedQuery::opened);
        LookupCombo *list = form.disciplines;
        QCOMPARE(list->currentText(), QString("Математика 11 класс"));
        chooseByKeys(list, 1);
        QCOMPARE(list->currentText(), QString("Математика 9 класс"));
        QCOMPARE(reads.count(), 1);
        QCOMPARE(form.works->query()->recordCount(), 3);
        form.works->setFocus();
        wheel(list, false);
        QCOMPARE(list->currentText(), QString("Математика 9 класс"));
        QCOMPARE(reads.count(), 1);
        list->setFocus();
        wheel(list, false);
        QCOMPARE(list->currentText(), QString("Математика 11 класс"));
        QTRY_COMPARE_WITH_TIMEOUT(reads.count(), 2, 60000);
        QCOMPARE(form.works->query()->recordCount(), 4);
        choose(list, "Математика 11 класс");   // the same entry again: nothing to re-read
        QCOMPARE(reads.count(), 2);
        choose(list, "Математика 9 класс");
        QCOMPARE(reads.count(), 3);
        QCOMPARE(form.works->query()->recordCount(), 3);
        QTest::keyClick(list, Qt::Key_Up);   // the arrow keys on the closed list
        QCOMPARE(list->currentText(), QString("Математика 11 класс"));
        QTRY_COMPARE_WITH_TIMEOUT(reads.count(), 4, 60000);
        QCOMPARE(form.works->query()->recordCount(), 4);

        // a command given before the chosen list has come waits for it: the new discipline's
        // works into the new discipline's folder, never the list shown before the choice
        QTest::keyClick(list, Qt::Key_Down);
        QTest::mouseClick(form.saveAllButton, Qt::LeftButton);
        QCOMPARE(reads.count(), 5);
        QTRY_COMPARE_WITH_TIMEOUT(s.platform.texts("information").size(), 1, 60000);
        QCOMPARE(QDir(downloadDir("Математика 9 класс")).entryList(QDir::Files).size(), 3);
    }

    // A choice whose list cannot be read (the server away) leaves nothing of the choice before
    // under it: the expert is told why, and a command then finds nothing to download.
    void choiceWithTheServerAway()
    {
        Session s;
        DownloadWindow form;
        QVERIFY(activate(&form));
        QCOMPARE(form.works->query()->recordCount(), 4);
        DataReader::release();   // the data thread's connection opened anew, to a server that is gone
        Fixture::stopDatabase();
        auto up = qScopeGuard([] { Fixture::startDatabase(); });
        chooseByKeys(form.disciplines, 1);
        QCOMPARE(form.disciplines->currentText(), QString("Математика 9 класс"));
        QCOMPARE(s.platform.texts("toplevel").size(), 1);
        QCOMPARE(form.works->query()->recordCount(), 0);
        QVERIFY(!form.saveChosenButton->isEnabled());
        form.saveAllButton->click();
        QCOMPARE(s.platform.texts("information"), QStringList("Нет файлов для скачивания"));
    }

    void closingMidDownload()
    {
        Workstation s;
        s.window.item(MenuItem::Downloads)->trigger();
        DownloadWindow *form = openWindow<DownloadWindow>();
        QCOMPARE(form->disciplines->currentText(), QString("Математика 11 класс"));
        QCOMPARE(form->countBar->text(), QString());   // blank before any download
        form->saveAllButton->click();
        form->closeWindow();
        QVERIFY(!openWindow<DownloadWindow>());
        // the files still arrive; nothing is shown for a closed window
        QTRY_COMPARE_WITH_TIMEOUT(QDir(downloadDir("Математика 11 класс")).entryList(QDir::Files).size(), 4, 20000);
        QTest::qWait(200);
        QVERIFY(s.platform.boxes.isEmpty());
    }

    void noDisciplines()
    {
        Session s(2);
        DownloadWindow form;
        QCOMPARE(form.disciplines->count(), 0);
        QVERIFY(!form.saveChosenButton->isEnabled());
        form.saveAllButton->click();
        QCOMPARE(s.platform.texts("information"), QStringList("Нет файлов для скачивания"));
    }

    void singleUploadsAndDelete()
    {
        QTemporaryDir dir;
        const QString scan = makeScan(dir, "скан 1003.pdf");
        Workstation s;
        MainThreadStatements windowThread;   // the lists are read off the window's thread
        s.window.item(MenuItem::Uploads)->trigger();
        UploadWindow *form = openWindow<UploadWindow>();
        QCOMPARE(form->disciplineList->currentText(), QString("Математика 11 класс"));
        QCOMPARE(form->areaList->currentText(), QString("Показать ВСЕ муниципальные образования"));
        QCOMPARE(form->batchBar->text(), QString());
        QCOMPARE(form->totalLabel->text(), QString("Итого загружено работ - 0"));
        QVERIFY(!form->deleteButton->isEnabled());
        QCOMPARE(windowThread.sent, QStringList());

        // a text file named .pdf is refused before anything goes
        const QString text = dir.filePath("1003.pdf");
        QFile note(text);
        QVERIFY(note.open(QIODevice::WriteOnly) && note.write("0123456789"));
        note.close();
        QSettings().remove("dialogs/lastFolder");
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(QDir().mkpath(documents));
        s.platform.filesToOpen = {text};
        form->participantEdit->setText("1003");
        form->uploadButton->click();
        QCOMPARE(s.platform.folders.first(), documents);   // the first file dialog opens in the expert's documents
        QCOMPARE(s.platform.texts("error").last(), "Файл \n\r" + text + "\n\r не является документом PDF и не может быть загружен на сервер.");
        QVERIFY(uploads().isEmpty());
        s.platform.boxes.clear();

        form->participantEdit->setText("12a");
        form->uploadButton->click();
        QCOMPARE(s.platform.texts("error"), QStringList("Введенный номер участника не является целым числом."));

        s.platform.filesToOpen = {scan};
        form->participantEdit->setText(" 1003 ");
        form->uploadButton->click();
        form->uploadButton->click();
        QCOMPARE(s.platform.folders.last(), dir.path());   // the file dialog opens where the last file was
        QCOMPARE(s.platform.texts("information"), QStringList({"Файл отправлен на сервер.", "Файл отправлен на сервер."}));
        QCOMPARE(uploads(), QStringList({"1003|1|2|2|MA11_2_2_1003_1.pdf", "1003|1|2|2|MA11_2_2_1003_2.pdf"}));
        QCOMPARE(bytes(serverFile("testedwork", "MA11_2_2_1003_2.pdf")), bytes(scan));
        QCOMPARE(form->totalLabel->text(), QString("Итого загружено работ - 2"));
        QCOMPARE(form->uploadsGrid->currentValue("bodyFile").toString(), QString("MA11_2_2_1003_2.pdf"));   // the new one

        // delete the first: row and file go; the next upload does not reuse a name in use
        // both rows have the same participant, so the list's order between them is the server's
        for (int r = 0; r < form->uploadsGrid->query()->recordCount(); ++r)
            if (form->uploadsGrid->query()->value(r, "bodyFile").toString() == "MA11_2_2_1003_1.pdf")
                form->uploadsGrid->setCurrentIndex(form->uploadsGrid->model()->index(r, 0));
        QCOMPARE(form->uploadsGrid->currentValue("bodyFile").toString(), QString("MA11_2_2_1003_1.pdf"));
        s.platform.answers = {false};
        form->deleteButton->click();   // "Cancel": nothing happens
        QCOMPARE(uploads().size(), 2);
        form->deleteButton->click();
        QCOMPARE(s.platform.texts("warning").last(), QString("Файл MA11_2_2_1003_1.pdf будет удален без возможности восстановления.\n\rПродолжить?"));
        QCOMPARE(uploads(), QStringList("1003|1|2|2|MA11_2_2_1003_2.pdf"));
        QVERIFY(!QFile::exists(serverFile("testedwork", "MA11_2_2_1003_1.pdf")));
        form->uploadButton->click();
        QCOMPARE(uploads().last(), QString("1003|1|2|2|MA11_2_2_1003_3.pdf"));
        QVERIFY(QFile::exists(serverFile("testedwork", "MA11_2_2_1003_2.pdf")));

        // a row whose file is gone already (its deletion's commit failed after the file went):
        // the file server's "no such file" finishes the deletion
        QVERIFY(QFile::remove(serverFile("testedwork", "MA11_2_2_1003_3.pdf")));
        for (int r = 0; r < form->uploadsGrid->query()->recordCount(); ++r)
            if (form->uploadsGrid->query()->value(r, "bodyFile").toString() == "MA11_2_2_1003_3.pdf")
                form->uploadsGrid->setCurrentIndex(form->uploadsGrid->model()->index(r, 0));
        QTest::mouseClick(form->deleteButton, Qt::LeftButton);
        QCOMPARE(uploads(), QStringList("1003|1|2|2|MA11_2_2_1003_2.pdf"));
        QVERIFY(s.platform.texts("error").size() == 1 && s.platform.texts("toplevel").isEmpty());
        form->uploadButton->click();

        // the area list narrows the list and the count follows
        choose(form->areaList, "Приморский район");
        QCOMPARE(form->totalLabel->text(), QString("Итого загружено работ - 0"));
        choose(form->areaList, "Центральный район");
        QCOMPARE(form->totalLabel->text(), QString("Итого загружено работ - 2"));
        QVERIFY(s.platform.texts("toplevel").isEmpty());
        // uploads, deletions and the lists they leave: none of it on the window's thread
        QCOMPARE(windowThread.sent, QStringList());
    }

    // A centre's server with its own limits below the program's 50 MiB (test_files_apache:
    // Apache with mod_php and PHP's stock limits, 2 MB a file and 8 MB a post): above them the
    // script's answer decides, the expert is told, and nothing is said stored that is not.
    void uploadsAboveTheServersLimits()
    {
        const QStringList limits = qEnvironmentVariable("VARDEX_TEST_FILES_LIMITS_MB").split(',', Qt::SkipEmptyParts);
        if (limits.size() != 2)
            QSKIP("for a file server with limits of its own (test_files_apache)");
        QTemporaryDir dir;
        Workstation s;
        s.window.item(MenuItem::Uploads)->trigger();
        UploadWindow *form = openWindow<UploadWindow>();
        const auto upload = [&](const QString &scan) {
            s.platform.boxes.clear();
            s.platform.filesToOpen = {scan};
            form->participantEdit->setText("1003");
            QTest::mouseClick(form->uploadButton, Qt::LeftButton);
        };
        const QString small = makeScan(dir, "1003.pdf");
        upload(small);
        QCOMPARE(s.platform.texts("information"), QStringList("Файл отправлен на сервер."));
        QCOMPARE(uploads(), QStringList("1003|1|2|2|MA11_2_2_1003_1.pdf"));
        QCOMPARE(bytes(serverFile("testedwork", "MA11_2_2_1003_1.pdf")), bytes(small));
        for (const QString &limit : limits) {   // above the file's limit, then above the post's
            upload(makeScan(dir, "1003-" + limit + ".pdf", (limit.toLongLong() + 1) << 20));
            QCOMPARE(s.platform.texts("error"), QStringList("Возникла ошибка при загрузке файла на сервер\n\rФайл больше, чем "
                                                            "принимает файловый сервер центра. Уменьшите размер скана или "
                                                            "обратитесь к администратору центра."));
            QVERIFY2(s.platform.boxes[0].detail.startsWith("MA11_2_2_1003_2.pdf: HTTP 413: файл больше, чем принимает файловый сервер центра"),
                     qPrintable(s.platform.boxes[0].detail));
            QVERIFY(s.platform.texts("information").isEmpty());
            QCOMPARE(uploads(), QStringList("1003|1|2|2|MA11_2_2_1003_1.pdf"));
            QCOMPARE(QDir(serverFile("testedwork", "")).entryList(QDir::Files), QStringList("MA11_2_2_1003_1.pdf"));
        }
        QVERIFY(s.platform.texts("toplevel").isEmpty());
    }

    // A file server that fails the deletion leaves the upload as it was, its row with its file;
    // once the server is well the deletion takes both.
    void deleteKeepsBothWhenTheServerFails()
    {
        QTemporaryDir dir;
        Workstation s;
        s.window.item(MenuItem::Uploads)->trigger();
        UploadWindow *form = openWindow<UploadWindow>();
        s.platform.filesToOpen = {makeScan(dir, "1003.pdf")};
        form->participantEdit->setText("1003");
        form->uploadButton->click();
        QCOMPARE(uploads(), QStringList("1003|1|2|2|MA11_2_2_1003_1.pdf"));
        form->uploadsGrid->setCurrentIndex(form->uploadsGrid->model()->index(0, 0));
        QFile fail(Fixture::filesRoot() + "/lib/fail");
        QVERIFY(fail.open(QIODevice::WriteOnly));
        fail.close();
        const auto restore = qScopeGuard([&] { QFile::remove(fail.fileName()); });
        form->deleteButton->click();
        QCOMPARE(s.platform.texts("toplevel").size(), 1);
        QVERIFY2(s.platform.texts("toplevel")[0].startsWith("Не удалось удалить файл MA11_2_2_1003_1.pdf на сервере: HTTP 500"),
                 qPrintable(s.platform.texts("toplevel")[0]));
        QCOMPARE(uploads(), QStringList("1003|1|2|2|MA11_2_2_1003_1.pdf"));
        QVERIFY(QFile::exists(serverFile("testedwork", "MA11_2_2_1003_1.pdf")));
        // an upload the server fails is the expert's to repeat: nothing says it is tried again
        form->uploadButton->click();
        QCOMPARE(s.platform.boxes.last().text, QString("Возникла ошибка при загрузке файла на сервер"));
        QVERIFY2(s.platform.boxes.last().detail.contains("HTTP 500") && !s.platform.boxes.last().detail.contains("повтор"),
                 qPrintable(s.platform.boxes.last().detail));
        QCOMPARE(uploads(), QStringList("1003|1|2|2|MA11_2_2_1003_1.pdf"));
        QFile::remove(fail.fileName());
        form->readList();
        form->uploadsGrid->setCurrentIndex(form->uploadsGrid->model()->index(0, 0));
        form->deleteButton->click();
        QCOMPARE(uploads(), QStringList());
        QVERIFY(!QFile::exists(serverFile("testedwork", "MA11_2_2_1003_1.pdf")));
    }

    // Two workstations upload for one participant at once, against a server that overwrites
    // an existing name and answers 200: every scan is kept and every row names its own file.
    void concurrentUploadsToAnOverwritingServer()
    {
        const FileServerSwitch overwriting("overwrite");
        // and a centre's table without our unique key on the stored name
        Fixture::exec("ALTER TABLE `zet_testedwork` DROP INDEX IF EXISTS `bodyFile`");
        const auto restore = qScopeGuard([&] {
            Fixture::exec("DELETE FROM `zet_testedwork`");
            Fixture::exec("ALTER TABLE `zet_testedwork` ADD UNIQUE KEY IF NOT EXISTS `bodyFile` (`bodyFile`)");
        });
        QTemporaryDir dir;
        QHash<QString, QByteArray> sent;   // stored name -> what was posted under it
        for (int trial = 0; trial < 10; ++trial) {
            QList<QProcess *> probes;
            QStringList scans;
            for (int station = 0; station < 2; ++station) {
                scans << makeScan(dir, QString("t%1-s%2.pdf").arg(trial).arg(station));
                auto *probe = new QProcess(this);
                probe->start(QCoreApplication::applicationDirPath() + "/upload_probe", {"2", "1003", "1", scans.last()});
                probes << probe;
            }
            for (int station = 0; station < 2; ++station) {
                QVERIFY(probes[station]->waitForFinished(60000));
                const QString name = QString::fromUtf8(probes[station]->readAllStandardOutput()).trimmed();
                QCOMPARE(probes[station]->exitCode(), 0);
                QVERIFY2(!sent.contains(name), qPrintable(name));
                sent.insert(name, bytes(scans[station]));
                delete probes[station];
            }
        }
        const QStringList rows = Fixture::rows("SELECT `bodyFile` FROM `zet_testedwork` ORDER BY `id`");
        QCOMPARE(rows.size(), 20);
        QCOMPARE(QSet<QString>(rows.begin(), rows.end()), QSet<QString>(sent.keyBegin(), sent.keyEnd()));
        for (auto it = sent.cbegin(); it != sent.cend(); ++it)
            QCOMPARE(bytes(serverFile("testedwork", it.key())), it.value());
    }

    // The link breaks at the commit of an upload, or the server refuses the commit: the message
    // says what the database holds, and the file stays exactly when its row does.
    void linkBreaksAtTheUploadCommit_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("stored");
        QTest::newRow("commit lost") << "lost" << false;
        QTest::newRow("answer lost") << "reply" << true;
        QTest::newRow("commit refused, kept") << "refused" << true;
        QTest::newRow("commit refused, not kept") << "refused-rolled-back" << false;
    }
    void linkBreaksAtTheUploadCommit()
    {
        QFETCH(QString, mode);
        QFETCH(bool, stored);
        QTemporaryDir dir;
        CutProxy proxy;
        Workstation s(proxy.config(), 1);
        s.window.item(MenuItem::Uploads)->trigger();
        UploadWindow *form = openWindow<UploadWindow>();
        s.platform.filesToOpen = {makeScan(dir, "1003.pdf")};
        form->participantEdit->setText("1003");
        proxy.arm(mode);
        form->uploadButton->click();
        QVERIFY(proxy.fired());
        if (stored) {
            QCOMPARE(s.platform.texts("information"), QStringList("Файл отправлен на сервер."));
            QCOMPARE(uploads(), QStringList("1003|1|2|2|MA11_2_2_1003_1.pdf"));
            QVERIFY(QFile::exists(serverFile("testedwork", "MA11_2_2_1003_1.pdf")));
            return;
        }
        QCOMPARE(s.platform.texts("error"), QStringList("Возникла ошибка при загрузке файла на сервер"));
        QVERIFY(s.platform.boxes.last().detail.contains(mode == "lost" ? "Изменения не сохранены" : "Ничего не сохранено"));
        QCOMPARE(uploads(), QStringList());
        // the file posted for the row that was not kept is taken back: no file without its row
        QVERIFY(!QFile::exists(serverFile("testedwork", "MA11_2_2_1003_1.pdf")));
        form->uploadButton->click();   // again
        QCOMPARE(s.platform.texts("information"), QStringList("Файл отправлен на сервер."));
        QCOMPARE(uploads(), QStringList("1003|1|2|2|MA11_2_2_1003_1.pdf"));
    }

    // A server that redirects, or sends without end: the transfer stops, says why in words, and
    // leaves nothing behind.
    void oddAnswersAreNamed()
    {
        QProcess server;
        server.start("python3", {Fixture::sourceDir() + "/tests/odd_http.py"});
        QVERIFY(server.waitForReadyRead(20000));
        const QString base = "http://127.0.0.1:" + QString::fromUtf8(server.readLine().trimmed()) + "/untestedwork/";
        const auto stop = qScopeGuard([&] { server.kill(); server.waitForFinished(); });
        const qint64 cap = DownloadEngine::kMaxDownloadBytes;
        DownloadEngine::kMaxDownloadBytes = 2 * 1024 * 1024;
        const auto restore = qScopeGuard([cap] { DownloadEngine::kMaxDownloadBytes = cap; });
        QTemporaryDir dir;
        auto *engine = new DownloadEngine({{base + "redirect.pdf", dir.filePath("a.pdf")}, {base + "endless.pdf", dir.filePath("b.pdf")}});
        QMap<int, QString> reasons;
        connect(engine, &DownloadEngine::fileFinished, this, [&](int index, const Outcome &outcome) { reasons[index] = outcome.failure; });
        QSignalSpy finished(engine, &DownloadEngine::finished);
        engine->start();
        QVERIFY(finished.wait(30000));
        QCOMPARE(reasons.value(0), QString("сервер ответил HTTP 302"));
        QCOMPARE(reasons.value(1), QString("файл больше 2 МиБ"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A full disk during a download is said in Russian, naming the folder, and leaves nothing.
    void fullDiskIsNamed()
    {
        QTemporaryDir dir;
        const QString small = dir.filePath("small");
        QDir().mkpath(small);
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=256k", "tmpfs", small}) != 0)
            QSKIP("a small file system needs mount (root)");
        const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {small}); });
        QFile big(serverFile("untestedwork", "big.pdf"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        big.write("%PDF-1.4\n" + QByteArray(1024 * 1024, 'x') + "\n%%EOF\n");
        big.close();
        const auto remove = qScopeGuard([&] { big.remove(); });
        auto *engine = new DownloadEngine({{Config::get().filesUrl + "untestedwork/big.pdf", small + "/big.pdf"}});
        QString reason;
        connect(engine, &DownloadEngine::fileFinished, this, [&](int, const Outcome &outcome) { reason = outcome.failure; });
        QSignalSpy finished(engine, &DownloadEngine::finished);
        engine->start();
        QVERIFY(finished.wait(30000));
        QCOMPARE(reason, QString("нет места на диске в папке %1: освободите место и загрузите снова").arg(small));
        QCOMPARE(QDir(small).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // An older database may name one file in two rows: deleting one row keeps the file the
    // other still names.
    void deletionKeepsAFileAnotherRowNames()
    {
        Fixture::exec("ALTER TABLE `zet_testedwork` DROP INDEX IF EXISTS `bodyFile`");
        const auto restore = qScopeGuard([] {
            Fixture::exec("DELETE FROM `zet_testedwork`");
            Fixture::exec("ALTER TABLE `zet_testedwork` ADD UNIQUE KEY IF NOT EXISTS `bodyFile` (`bodyFile`)");
        });
        QTemporaryDir dir;
        QVERIFY(QFile::copy(makeScan(dir, "shared.pdf"), serverFile("testedwork", "MA11_2_2_1003_1.pdf")));
        for (int i = 0; i < 2; ++i)
            Fixture::exec("INSERT INTO `zet_testedwork` (`areas_id`, `user_id`, `period_id`, `educationList_id`, `extFile`, "
                          "`bodyFile`) VALUES (1, 1003, 2, 2, 'pdf', 'MA11_2_2_1003_1.pdf')");
        Workstation s;
        s.window.item(MenuItem::Uploads)->trigger();
        UploadWindow *form = openWindow<UploadWindow>();
        form->uploadsGrid->setCurrentIndex(form->uploadsGrid->model()->index(0, 0));
        form->deleteButton->click();
        QCOMPARE(uploads(), QStringList("1003|1|2|2|MA11_2_2_1003_1.pdf"));
        QVERIFY(QFile::exists(serverFile("testedwork", "MA11_2_2_1003_1.pdf")));
        form->uploadsGrid->setCurrentIndex(form->uploadsGrid->model()->index(0, 0));
        form->deleteButton->click();
        QCOMPARE(uploads(), QStringList());
        QVERIFY(!QFile::exists(serverFile("testedwork", "MA11_2_2_1003_1.pdf")));
        QVERIFY(s.platform.texts("toplevel").isEmpty());
    }

    void batchUpload()
    {
        QTemporaryDir dir;
        const QStringList files = {makeScan(dir, "1004.pdf"), makeScan(dir, "4567a.pdf"),
                                   makeScan(dir, "1008.pdf", UploadWindow::kMaxUpload + 1),
                                   makeScan(dir, "1003.pdf", UploadWindow::kMaxUpload), makeScan(dir, "4567.pdf"),
                                   makeScan(dir, "4568.pdf")};
        Session s;
        UploadWindow form;
        form.show();
        form.batchCheck->click();
        QVERIFY(!form.participantEdit->isEnabled());
        s.platform.filesToOpen = files;
        s.platform.answers = {true, false};   // 4567: upload all the same; 4568: no
        // the bar as the expert sees it while the closing box is open (a real box runs events)
        int barBehindTheBox = 0;
        s.platform.onInformation = [&] {
            QTest::qWait(250);
            barBehindTheBox = form.batchBar->value();
        };
        form.uploadButton->click();
        QCOMPARE(barBehindTheBox, form.batchBar->minimum() - 1);   // reset, not left part way
        QCOMPARE(s.platform.texts("error"),
                 QStringList({"Имя файла 4567a не является целым числом.",
                              "Размер файла \n\r" + files[2] + "\n\r превышает 50 мегабайт и не может быть загружен на сервер."}));
        QCOMPARE(s.platform.texts("warning"),
                 QStringList({"Участник 4567 не найден среди работ выбранного мероприятия. Загрузить работу?",
                              "Участник 4568 не найден среди работ выбранного мероприятия. Загрузить работу?"}));
        // the misnamed and the oversized file count as not uploaded; the declined one does not
        QCOMPARE(s.platform.texts("information"), QStringList("Загрузка файлов завершена.\n\rНе удалось загрузить файлов: 2"));
        QCOMPARE(uploads(), QStringList({"1004|4|2|2|MA11_2_2_1004_1.pdf", "1003|1|2|2|MA11_2_2_1003_1.pdf",
                                         "4567|10|2|2|MA11_2_2_4567_1.pdf"}));
        QCOMPARE(QFileInfo(serverFile("testedwork", "MA11_2_2_1003_1.pdf")).size(), UploadWindow::kMaxUpload);
    }

    // The reference server takes only the names the workstation makes, never replaces a stored
    // file, refuses what is too large with 413, and runs nothing it stores.
    void fileServerDoors()
    {
        QTemporaryDir dir;
        const QString php = dir.filePath("evil.php");
        {
            QFile f(php);
            f.open(QIODevice::WriteOnly);
            f.write("<?php echo 6*7; ?>");
        }
        for (const char *name : {"evil.php", "x.pdf.php", "../evil.pdf", ".htaccess", "a b.pdf", "MA9_1.PDF"})
            QVERIFY2(uploadAs(php, name).startsWith("HTTP 400"), qPrintable(name));
        QCOMPARE(QDir(serverFile("testedwork", "")).entryList(QDir::Files), QStringList());
        // planted by other means, a script under a data folder is still not run
        QFile::copy(php, serverFile("testedwork", "evil.php"));
        const auto planted = httpGet("testedwork/evil.php");
        QVERIFY(!planted.second.contains("42"));
        QCOMPARE(planted.first, 404);
        QCOMPARE(httpGet("lib/common.php").first, 404);

        const QString scan = makeScan(dir, "scan.pdf");
        QCOMPARE(uploadAs(scan, "MA9_1_2_1001_1.pdf"), QString());
        QCOMPARE(uploadAs(makeScan(dir, "other.pdf"), "MA9_1_2_1001_1.pdf"),
                 QString("HTTP 409: на сервере уже есть файл с таким именем (ответ сервера: file exists)"));
        QCOMPARE(bytes(serverFile("testedwork", "MA9_1_2_1001_1.pdf")), bytes(scan));
        QCOMPARE(httpGet("testedwork/MA9_1_2_1001_1.pdf").second, bytes(scan));

        const QString big = makeScan(dir, "big.pdf", 70 * 1024 * 1024);
        QVERIFY2(uploadAs(big, "MA9_1_2_1001_2.pdf").startsWith("HTTP 413"), "70 MB");
        QVERIFY(!QFile::exists(serverFile("testedwork", "MA9_1_2_1001_2.pdf")));
    }

    // A file server that serves checked works back (a name it holds is found, a made-up one is not)
    // and answers 200 keeping nothing, or one that redirects the post: nothing is kept, the row
    // included, and the expert is told.
    void lyingServerKeepsNoRow_data()
    {
        QTest::addColumn<QString>("lie");
        QTest::newRow("200, nothing stored") << "lie";
        QTest::newRow("redirect") << "redirect";
        // stored, then its reads fail (whether it holds the file whole cannot be answered): the
        // file is taken back too, so that no name is taken for good
        QTest::newRow("stored, not checkable") << "break-reads";
    }
    void lyingServerKeepsNoRow()
    {
        QFETCH(QString, lie);
        const FileServerSwitch lying(lie);
        const auto mended = qScopeGuard([] { QFile::remove(Fixture::filesRoot() + "/lib/reads-fail"); });
        QTemporaryDir dir;
        QVERIFY(QFile::copy(makeScan(dir, "orphan.pdf"), serverFile("testedwork", "MA11_2_2_1003_1.pdf")));
        Session s;
        UploadWindow form;
        s.platform.filesToOpen = {makeScan(dir, "1003.pdf")};
        form.participantEdit->setText("1003");
        form.uploadButton->click();
        QCOMPARE(s.platform.texts("information"), QStringList());
        QCOMPARE(s.platform.texts("error"), QStringList("Возникла ошибка при загрузке файла на сервер"));
        QCOMPARE(uploads(), QStringList());
        QCOMPARE(QDir(Fixture::filesRoot() + "/testedwork").entryList(QDir::Files), QStringList("MA11_2_2_1003_1.pdf"));
    }

    // The centre's server as it may be: checked works kept where it does not serve them (every read
    // under testedwork/ a 404), or a maintenance page answering every read. The post's 2xx means
    // stored: the row is kept and the file stays; no name is taken for a page.
    void serverThatDoesNotServeCheckedWorks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("checked works not served") << "hide-checked";
        QTest::newRow("a page for every read") << "all-found";
    }
    void serverThatDoesNotServeCheckedWorks()
    {
        QFETCH(QString, kind);
        const FileServerSwitch centres(kind);
        QTemporaryDir dir;
        Session s;
        UploadWindow form;
        const QString scan = makeScan(dir, "1003.pdf");
        s.platform.filesToOpen = {scan};
        form.participantEdit->setText("1003");
        form.uploadButton->click();
        form.uploadButton->click();
        QCOMPARE(s.platform.texts("error"), QStringList());
        QCOMPARE(s.platform.texts("information"), QStringList({"Файл отправлен на сервер.", "Файл отправлен на сервер."}));
        QCOMPARE(uploads(), QStringList({"1003|1|2|2|MA11_2_2_1003_1.pdf", "1003|1|2|2|MA11_2_2_1003_2.pdf"}));
        for (const char *name : {"MA11_2_2_1003_1.pdf", "MA11_2_2_1003_2.pdf"})
            QCOMPARE(bytes(serverFile("testedwork", name)), bytes(scan));
    }

    // Files without rows under a participant's next names (more than a few): the next free name
    // past them; the wait for another workstation's upload ends with its own message.
    void orphansAndTheNamesLock()
    {
        QTemporaryDir dir;
        for (int n = 1; n <= 7; ++n)
            QVERIFY(QFile::copy(makeScan(dir, QString("orphan%1.pdf").arg(n)), serverFile("testedwork", QString("MA11_2_2_1003_%1.pdf").arg(n))));
        Session s;
        UploadWindow form;
        s.platform.filesToOpen = {makeScan(dir, "1003.pdf")};
        form.participantEdit->setText("1003");
        form.uploadButton->click();
        QCOMPARE(s.platform.texts("information"), QStringList("Файл отправлен на сервер."));
        QCOMPARE(uploads(), QStringList("1003|1|2|2|MA11_2_2_1003_8.pdf"));

        // another workstation holds the participant's names longer than the wait
        const int wait = UploadData::storedNamesWaitSeconds;
        UploadData::storedNamesWaitSeconds = 1;
        const auto restore = qScopeGuard([&] {
            UploadData::storedNamesWaitSeconds = wait;
            Fixture::scalar("SELECT RELEASE_LOCK('vardex-upload:2:1003')");
        });
        QCOMPARE(Fixture::scalar("SELECT GET_LOCK('vardex-upload:2:1003', 0)").toInt(), 1);
        form.uploadButton->click();
        QCOMPARE(s.platform.texts("error").size(), 1);
        QVERIFY2(s.platform.boxes.last().detail.contains("Другая рабочая станция загружает работу этого участника"),
                 qPrintable(s.platform.boxes.last().detail));
        QCOMPARE(uploads().size(), 1);

        // A longer wait: the window shows what it waits for and keeps answering. Cancel stops it with
        // nothing sent; a second time the other workstation finishes and the upload goes.
        UploadData::storedNamesWaitSeconds = 60;
        for (const bool cancel : {true, false}) {
            QString shown;
            bool acted = false;
            QTimer poll;
            connect(&poll, &QTimer::timeout, [&] {
                auto *box = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
                if (acted || !box || box->objectName() != "namesWaitDialog")
                    return;
                acted = true;
                shown = box->labelText();
                if (cancel)
                    QTest::mouseClick(box->findChild<QPushButton *>(), Qt::LeftButton);
                else
                    Fixture::scalar("SELECT RELEASE_LOCK('vardex-upload:2:1003')");
            });
            poll.start(50);
            s.platform.boxes.clear();
            QTest::mouseClick(form.uploadButton, Qt::LeftButton);
            poll.stop();
            QVERIFY(acted);
            QVERIFY2(shown.contains("Другая рабочая станция загружает работу участника 1003"), qPrintable(shown));
            if (cancel) {
                QCOMPARE(s.platform.texts("information"), QStringList("Загрузка отменена: файл не отправлен."));
                QCOMPARE(uploads().size(), 1);
            } else {
                QCOMPARE(s.platform.texts("information"), QStringList("Файл отправлен на сервер."));
                QCOMPARE(uploads().size(), 2);
            }
            QCOMPARE(s.platform.texts("error"), QStringList());
        }
    }

    // The checked-copy sender takes only what the upload window would: crafted queue entries are
    // set aside with their reason, and nothing reaches the server or the database.
    void senderRefusesCraftedEntries_data()
    {
        QTest::addColumn<QString>("craft");
        QTest::addColumn<QString>("reason");   // "" for a copy that goes
        QTest::newRow("a proper copy") << "proper" << "";
        QTest::newRow("a link to another file") << "link" << "файл копии не найден или не является обычным файлом";
        QTest::newRow("a folder") << "folder" << "файл копии не найден или не является обычным файлом";
        QTest::newRow("a pipe") << "fifo" << "файл копии не найден или не является обычным файлом";
        QTest::newRow("plain text") << "text" << "файл копии не является целым PDF";
        QTest::newRow("empty") << "empty" << "файл копии больше 50 МиБ или пуст";
        QTest::newRow("no such participant") << "participant" << "работа 4 не найдена среди работ дисциплины";
        QTest::newRow("no such discipline") << "discipline" << "работа 4 не найдена среди работ дисциплины";
        QTest::newRow("the entry a link") << "entry-link" << "запись очереди не является обычным файлом";
        QTest::newRow("a closed period's work") << "closed" << "период работы участника 1001 закрыт: копия не отправляется";
        QTest::newRow("another expert's work") << "expert" << "работа 4 не оценена экспертом 2: копия не отправляется";
        // a passing state: no period active while an administrator switches them; the copy waits
        QTest::newRow("no active period") << "no-period" << "";
    }
    void senderRefusesCraftedEntries()
    {
        QFETCH(QString, craft);
        QFETCH(QString, reason);
        QTemporaryDir queue, elsewhere;
        const QString base = queue.filePath("4-1");
        const QString secret = elsewhere.filePath("secret.pdf");
        QFile f(secret);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 someone else's\n%%EOF\n");
        f.close();
        int work = 4, discipline = 2, participant = 1003;
        if (craft == "participant")
            participant = 999999;
        if (craft == "discipline")
            discipline = 99;
        if (craft == "closed")
            work = 9, discipline = 1, participant = 1001;
        if (craft == "no-period")
            Fixture::exec("UPDATE `zet_periods` SET `active`=0");
        const int expert = craft == "expert" ? 2 : 1;
        scored(4, 1);   // a copy is queued once its sheet is stored
        const QByteArray entry = QString(R"({"work":%1,"expert":%4,"discipline":%2,"participant":%3})")
                                     .arg(work).arg(discipline).arg(participant).arg(expert).toUtf8();
        if (craft == "entry-link") {
            QFile e(elsewhere.filePath("entry.json"));
            QVERIFY(e.open(QIODevice::WriteOnly));
            e.write(entry);
            e.close();
            QVERIFY(QFile::link(e.fileName(), base + ".json"));
        } else {
            QFile e(base + ".json");
            QVERIFY(e.open(QIODevice::WriteOnly));
            e.write(entry);
        }
        if (craft == "link")
            QVERIFY(QFile::link(secret, base + ".pdf"));
        else if (craft == "folder")
            QVERIFY(QDir().mkpath(base + ".pdf"));
        else if (craft == "fifo")
            QCOMPARE(mkfifo(QFile::encodeName(base + ".pdf").constData(), 0600), 0);
        else {
            QFile pdf(base + ".pdf");
            QVERIFY(pdf.open(QIODevice::WriteOnly));
            pdf.write(craft == "text" ? QByteArray("just text") : craft == "empty" ? QByteArray() : QByteArray("%PDF-1.4 checked copy\n%%EOF\n"));
        }
        if (craft == "proper") {   // copies sent earlier: a month and more ago, and a week ago
            QVERIFY(QDir().mkpath(queue.filePath("sent")));
            for (const auto &[name, days] : {std::pair{"2-1-old.pdf", 31}, std::pair{"3-1-recent.pdf", 7}}) {
                QFile old(queue.filePath("sent/") + name);
                QVERIFY(old.open(QIODevice::WriteOnly));
                old.write("%PDF-1.4\n");
                old.flush();   // written before its time is set
                QVERIFY(old.setFileTime(QDateTime::currentDateTime().addDays(-days), QFileDevice::FileModificationTime));
            }
        }
        QProcess sender;
        sender.start(qEnvironmentVariable("VARDEX_SEND_HELPER"), {base + ".json"});
        QVERIFY(sender.waitForFinished(60000));
        const QString answer = QString::fromUtf8(sender.readAllStandardOutput()).trimmed();
        if (craft == "no-period") {
            QCOMPARE(answer, QString("failed: нет активного периода: копия будет отправлена позже"));
            QCOMPARE(sender.exitCode(), 1);
            QVERIFY(QFile::exists(base + ".json") && !QFileInfo::exists(base + ".refused"));
            QCOMPARE(uploads(), QStringList());
            return;
        }
        if (reason.isEmpty()) {
            QCOMPARE(answer, QString("sent MA11_2_2_1003_1.pdf"));
            QCOMPARE(uploads(), QStringList("1003|1|2|2|MA11_2_2_1003_1.pdf"));
            QVERIFY(!QFile::exists(base + ".json") && !QFile::exists(base + ".pdf"));
            // the sent copy stays a month in sent/, the owner's alone; older ones go
            const QFileInfoList kept = QDir(queue.filePath("sent")).entryInfoList(QDir::Files | QDir::System);
            QCOMPARE(kept.size(), 2);
            const QFileInfo copy = kept[0].fileName().startsWith("4-1-") ? kept[0] : kept[1];
            QVERIFY2(copy.fileName().startsWith("4-1-"), qPrintable(copy.fileName()));
            QCOMPARE(bytes(copy.filePath()), QByteArray("%PDF-1.4 checked copy\n%%EOF\n"));
            struct stat fileMode {}, folderMode {};
            QVERIFY(::stat(QFile::encodeName(copy.filePath()).constData(), &fileMode) == 0
                    && ::stat(QFile::encodeName(queue.filePath("sent")).constData(), &folderMode) == 0);
            QCOMPARE(fileMode.st_mode & 0777, 0600u);
            QCOMPARE(folderMode.st_mode & 0777, 0700u);
            QVERIFY(QFile::exists(queue.filePath("sent/3-1-recent.pdf")) && !QFile::exists(queue.filePath("sent/2-1-old.pdf")));
            return;
        }
        QCOMPARE(answer, "refused: " + reason);
        QCOMPARE(sender.exitCode(), 5);
        QCOMPARE(uploads(), QStringList());
        QVERIFY(QDir(Fixture::filesRoot() + "/testedwork").entryList(QDir::Files).isEmpty());
        QVERIFY(!QFileInfo::exists(base + ".json") && QFileInfo(base + ".refused").isSymLink() == (craft == "entry-link"));
        QFile why(base + ".reason");
        QVERIFY(why.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(why.readAll()), reason);
        QCOMPARE(bytes(secret), QByteArray("%PDF-1.4 someone else's\n%%EOF\n"));
    }

    // A sender that hangs (here on another workstation's hold of the participant's names) is
    // ended, and the copy waits for the next try.
    void hungSenderIsEnded()
    {
        const QString folder = CheckedCopies::queueFolder();
        QDir(folder).removeRecursively();
        makePrivateFolder(folder);
        const auto clean = qScopeGuard([&] {
            QDir(folder).removeRecursively();
            Fixture::scalar("SELECT RELEASE_LOCK('vardex-upload:2:1003')");
        });
        QFile entry(folder + "/4-1.json"), pdf(folder + "/4-1.pdf");
        QVERIFY(entry.open(QIODevice::WriteOnly) && pdf.open(QIODevice::WriteOnly));
        scored(4, 1);
        entry.write(R"({"work":4,"expert":1,"discipline":2,"participant":1003})");
        pdf.write("%PDF-1.4 checked copy\n%%EOF\n");
        entry.close();
        pdf.close();
        QCOMPARE(Fixture::scalar("SELECT GET_LOCK('vardex-upload:2:1003', 0)").toInt(), 1);
        const int limit = CheckedCopies::sendSeconds;
        CheckedCopies::sendSeconds = 2;
        const auto restore = qScopeGuard([&] { CheckedCopies::sendSeconds = limit; });
        QSignalSpy ended(&CheckedCopies::get(), &CheckedCopies::sendEnded);
        CheckedCopies::get().sendPending(0);
        QVERIFY(ended.wait(20000));
        QCOMPARE(ended[0][0].value<Outcome>().failure, QString("отправка не завершилась за 2 с"));
        QCOMPARE(CheckedCopies::get().pending(), 1);
        QCOMPARE(uploads(), QStringList());
    }

    // A long queue (copies made while the server was away) is sent one copy at a time: each
    // sender holds a database connection, and a workstation must not take a dozen of a server's.
    void queuedCopiesSentOneAtATime()
    {
        const QString folder = CheckedCopies::queueFolder();
        QDir(folder).removeRecursively();
        makePrivateFolder(folder);
        QTemporaryDir dir;
        const QString log = dir.filePath("senders.log"), fake = dir.filePath("fake-send");
        QFile script(fake);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho start >>'" + log.toUtf8() + "'\nsleep 0.3\necho end >>'" + log.toUtf8()
                     + "'\nrm -f \"$3\"\necho sent\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray real = qgetenv("VARDEX_SEND_HELPER");
        qputenv("VARDEX_SEND_HELPER", fake.toUtf8());
        const auto clean = qScopeGuard([&] {
            qputenv("VARDEX_SEND_HELPER", real);
            QDir(folder).removeRecursively();
        });
        for (int i = 1; i <= 4; ++i) {
            QFile entry(folder + QString("/%1-1.json").arg(i));
            QVERIFY(entry.open(QIODevice::WriteOnly));
            entry.write("{}");
        }
        QSignalSpy changed(&CheckedCopies::get(), &CheckedCopies::changed);
        CheckedCopies::get().sendPending(0);
        CheckedCopies::get().sendPending(0);   // a second try while the first runs adds no sender
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 4, 30000);
        QFile written(log);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(written.readAll()).split('\n', Qt::SkipEmptyParts),
                 QString("start end start end start end start end").split(' '));
        QCOMPARE(CheckedCopies::get().pending(), 0);
    }

    // A name taken on the server meanwhile (a file without its row): the next number is used.
    void uploadTakesNextFreeName()
    {
        QTemporaryDir dir;
        const QString orphan = makeScan(dir, "orphan.pdf");
        QFile::copy(orphan, serverFile("testedwork", "MA11_2_2_1003_1.pdf"));
        Session s;
        UploadWindow form;
        s.platform.filesToOpen = {makeScan(dir, "1003.pdf")};
        form.participantEdit->setText("1003");
        form.uploadButton->click();
        QCOMPARE(s.platform.texts("information"), QStringList("Файл отправлен на сервер."));
        QCOMPARE(uploads(), QStringList("1003|1|2|2|MA11_2_2_1003_2.pdf"));
        QCOMPARE(bytes(serverFile("testedwork", "MA11_2_2_1003_1.pdf")), bytes(orphan));
        QCOMPARE(bytes(serverFile("testedwork", "MA11_2_2_1003_2.pdf")), bytes(s.platform.filesToOpen[0]));
    }

    void participantNumbers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("zero") << "0";
        QTest::newRow("negative") << "-1003";
        QTest::newRow("out of range") << "99999999999";
        QTest::newRow("not a number") << "12a";
    }
    void participantNumbers()
    {
        QFETCH(QString, typed);
        Session s;
        UploadWindow form;
        form.participantEdit->setText(typed);
        form.uploadButton->click();
        QCOMPARE(s.platform.texts("error"), QStringList("Введенный номер участника не является целым числом."));
        QVERIFY(uploads().isEmpty());
    }

    // A file that went missing after it was chosen: reported, and the others still go.
    void batchGoesOnPastAMissingFile()
    {
        QTemporaryDir dir;
        const QStringList files = {dir.filePath("1004.pdf"), makeScan(dir, "1003.pdf"), makeScan(dir, "0.pdf")};
        Session s;
        UploadWindow form;
        form.batchCheck->click();
        s.platform.filesToOpen = files;
        form.uploadButton->click();
        QCOMPARE(s.platform.texts("error"), QStringList({"Не удалось прочитать размер файла " + files[0],
                                                         "Имя файла 0 не является целым числом."}));
        QCOMPARE(s.platform.texts("information"), QStringList("Загрузка файлов завершена.\n\rНе удалось загрузить файлов: 2"));
        QCOMPARE(uploads(), QStringList("1003|1|2|2|MA11_2_2_1003_1.pdf"));
        QCOMPARE(form.totalLabel->text(), QString("Итого загружено работ - 1"));
    }

    // Only a whole PDF becomes a work's file: an error page or a cut file is a failure.
    void downloadKeepsOnlyWholePdfs()
    {
        const QString page = serverFile("untestedwork", "MA9_1_2_1001.pdf");
        const QString cut = serverFile("untestedwork", "MA9_1_2_1002.pdf");
        const QByteArray pageBefore = bytes(page), cutBefore = bytes(cut);
        const auto restore = qScopeGuard([&] {
            for (auto [path, content] : {std::pair{page, pageBefore}, std::pair{cut, cutBefore}}) {
                QFile f(path);
                f.open(QIODevice::WriteOnly | QIODevice::Truncate);
                f.write(content);
            }
        });
        {
            QFile f(page);
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write("<html><body>Сервер перегружен</body></html>");
        }
        {
            QByteArray whole = bytes(cut);
            QFile f(cut);
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(whole.left(whole.size() / 2));
        }
        Session s;
        DownloadWindow form;
        choose(form.disciplines, "Математика 9 класс");
        form.saveAllButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.platform.texts("information").size(), 1, 20000);
        const QString folder = downloadDir("Математика 9 класс");
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList("Морозов Кирилл Денисович.pdf"));
        QVERIFY(s.platform.texts("information")[0].contains("\n\rНе удалось скачать файлов: 2"));
        QVERIFY(QDir(folder).entryList({"*.part"}, QDir::Files | QDir::Hidden).isEmpty());
    }

    // Two downloads of the same files at once: each writes its own temporary file.
    void parallelDownloadsOfOneFile()
    {
        const QString folder = downloadDir("Математика 9 класс");
        QDir().mkpath(folder);
        QList<DownloadJob> jobs;
        for (int i = 0; i < 8; ++i)
            jobs.append({Config::get().filesUrl + "untestedwork/MA9_1_2_1002.pdf", folder + "/one.pdf"});
        int done = 0;
        QList<int> failed;
        for (int k = 0; k < 2; ++k) {
            auto *engine = new DownloadEngine(jobs);
            connect(engine, &DownloadEngine::fileFinished, this, [&](int index, const Outcome &outcome) {
                if (!outcome.ok())
                    failed << index;
            });
            connect(engine, &DownloadEngine::finished, this, [&] { ++done; });
            engine->start();
        }
        QTRY_COMPARE_WITH_TIMEOUT(done, 2, 20000);
        QCOMPARE(failed, QList<int>());
        QCOMPARE(bytes(folder + "/one.pdf"), bytes(serverFile("untestedwork", "MA9_1_2_1002.pdf")));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList("one.pdf"));
    }

    void refusedUploads()
    {
        QTemporaryDir dir;
        const QString scan = makeScan(dir, "1003.pdf");
        Session s;
        {
            // the server refuses a stored name with a folder part: no row
            Fixture::exec("UPDATE `zet_educationallist` SET `PrefixEncrypt`='../MA11' WHERE `id`=2");
            UploadWindow form;
            s.platform.filesToOpen = {scan};
            form.participantEdit->setText("1003");
            form.uploadButton->click();
            QCOMPARE(s.platform.texts("error"), QStringList("Возникла ошибка при загрузке файла на сервер"));
            // no prefix at all: refused before anything is sent
            Fixture::exec("UPDATE `zet_educationallist` SET `PrefixEncrypt`=NULL WHERE `id`=2");
            form.uploadButton->click();
            QCOMPARE(s.platform.texts("error").last(), QString("Для мероприятия не задан префикс имени файла"));
        }
        QVERIFY(uploads().isEmpty());
        QCOMPARE(QDir(Fixture::filesRoot() + "/testedwork").entryList(QDir::Files), QStringList());
    }
};

QTEST_MAIN(TestFiles)
#include "test_files.moc"
#include "widgets/LookupCombo.h"
