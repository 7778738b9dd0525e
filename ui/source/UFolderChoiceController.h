// The logic of the folder page: the package binds its controls, the view previews the file list
// with a scanner of its own and checks the choices before "Next", the controller moves them
// between the view and the folder options.
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <string>

#include "ui/framework/UDataConvertController.h"
#include "ui/framework/UDataConvertView.h"
#include "ui/framework/UUIPackage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace ostrella {
class TFolderChoiceOptions;
class TFolderScanner;
}  // namespace ostrella

namespace ostrella::ui {

class TBalloonHint;
class TFolderEdit;

class TFolderChoiceUIPackage : public TUIPackage {
public:
    void Bind(QWidget& form) override;
    std::string ClassName() const override { return "TFolderChoiceUIPackage"; }

    TFolderEdit* edtDataFolder = nullptr;
    QComboBox* cbbFilter = nullptr;
    QCheckBox* chkRecursive = nullptr;
    QPushButton* btnPreview = nullptr;
    TBalloonHint* hintPreview = nullptr;
    QLabel* lblFileCount = nullptr;
    QLabel* lblFirstFile = nullptr;  // optional
    QCheckBox* chkFileNameAsColumn = nullptr;
    QCheckBox* chkWithoutExt = nullptr;
    QCheckBox* chkMoveFiles = nullptr;
    QLabel* lblMoveToFolder = nullptr;
    TFolderEdit* edtMoveToFolder = nullptr;
};

class TFolderChoiceView : public TDataConvertView {
public:
    // The hint's text and how long it stays.
    static constexpr const char* kHintText = "Click \"Preview\" button to see the chanage";
    static constexpr int kHintMilliseconds = 5000;

    // The package's controls must outlive the view.
    explicit TFolderChoiceView(TFolderChoiceUIPackage& package);
    ~TFolderChoiceView() override;

    // Scans the folder: "Files : N", "First File : f"; reports the change when files were found,
    // else "No <filter> file in this folder.".
    void Preview();
    // Folder, move-to folder, then a scan when none has found files yet (see the .cpp).
    bool Validate() override;

    QString DataFolder() const;
    QString Filter() const;
    QString MoveToFolder() const;
    // Shows the counts of a scan made elsewhere (loaded options).
    void ShowCounts(int fileCount, const QString& firstFile);
    bool Scanned() const { return m_scanned; }

private:
    void Changed();
    void Scan();

    TFolderChoiceUIPackage& m_package;
    QObject m_connections;  // context of the view's own connections: they end with the view
    std::unique_ptr<TFolderScanner> m_scanner;
    bool m_scanned = false;  // the scanner holds a scan of the current choices
};

class TFolderChoiceController : public TDataConvertController {
public:
    void SaveOptions() override;
    // With events muted: "Please select a data folder." for a blank folder (focus there), else
    // the choices and the counts of the options' last scan.
    void LoadOptions() override;
    // Accepts only a TFolderChoiceUIPackage.
    void CreateView() override;
    std::string ClassName() const override { return "TFolderChoiceController"; }
    // The options take the page's choices and scan the folder.
    void RefreshFileList() override;

    TFolderChoiceView& FolderView() const;

private:
    TFolderChoiceOptions* FolderOptions() const;
};

}  // namespace ostrella::ui
