#pragma once
#include "data/UploadData.h"
#include <optional>

#include "widgets/ChildWindow.h"
#include "widgets/LookupCombo.h"
#include "widgets/Grid.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;

// Uploading checked scans: single or batch, the list of uploads by area, deleting one.
class UploadWindow : public ChildWindow {
    Q_OBJECT
public:
    static constexpr qint64 kMaxUpload = UploadData::kMaxUploadBytes;

    explicit UploadWindow(QWidget *parent = nullptr);

    LookupCombo *disciplineList;
    LookupCombo *areaList;   // 0: all areas, then the areas
    QLabel *totalLabel, *participantLabel;
    QProgressBar *batchBar, *bytesBar;
    Grid *uploadsGrid;
    QLineEdit *participantEdit;
    QPushButton *uploadButton;   // "Загрузить"
    QCheckBox *batchCheck;   // batch mode
    QPushButton *deleteButton;   // "Удалить"

    void readList();     // waited for: after the window opens and after its commands
    void listChosen();   // answered later: a choice in a drop-down
    void showList(NamedQuery *uploads);
    QString uploadedCount() const;
    bool fitsUploadLimit(const QString &path);
    QString uploadFile(int area, int participant, const QString &path);   // raises what went wrong
    void upload();
    void removeSelected();
    void batchToggled();

private:
    // the constructor's steps
    void build();
    void bind();
    void load();
    // Area of a participant's upload, after the checks; false: skip it.
    bool prepare(int participant, int &area);
};

