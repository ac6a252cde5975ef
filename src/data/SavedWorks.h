#pragma once
#include <QString>

// A PDF header at the start and its end marker in the last 1 KiB: a whole PDF, not a cut one.
bool isWholePdf(const QString &path);

// Which saved file in a download folder holds which stored work, so that the scoring window can
// show the copy already on disk. A list in the program's own data folder (the download folder
// holds the works only); the last entry for a name wins.
namespace SavedWorks {
void record(const QString &folder, const QString &savedName, const QString &bodyFile);
QString find(const QString &folder, const QString &bodyFile);   // a whole PDF's path, or ""
// A download folder: beside the program when the program's folder can be written (a copy run
// from a folder of its own), else under the user's documents ("Documents/Vardex"), as an
// installed program in /usr/bin has it.
QString downloadFolder(const QString &folderName);
bool createDownloadFolder(const QString &folderName);   // downloadFolder(name), one level; raises when it cannot be made
}
