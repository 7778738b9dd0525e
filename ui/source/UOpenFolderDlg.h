// The folder page, first page of the N-to-1 wizard: the folder whose files are imported, the
// file mask, sub-folders, the file name as a column, and moving imported files away. It has no
// "Back" button. The controls carry the names the folder choice package binds.
#pragma once

#include <QStringList>

#include "ui/framework/UWizardDlg.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace ostrella::ui {

class TBalloonHint;
class TFolderEdit;

class TOpenFolderDlg : public TWizardDlg {
    Q_OBJECT
public:
    // `masks`: the ";"-separated mask list of the source type ("*.xml;*.*"); the first is
    // selected.
    explicit TOpenFolderDlg(const QString& masks, QWidget* parent = nullptr);

    // The items of a ";"-separated list; double quotes group an item that holds ";"
    // ("\"*.xml;*.rdf\";*.*" gives "*.xml;*.rdf" and "*.*").
    static QStringList SplitMaskList(const QString& masks);

    TFolderEdit* DataFolderEdit() const { return m_dataFolder; }
    QComboBox* FilterCombo() const { return m_filter; }
    QCheckBox* RecursiveBox() const { return m_recursive; }
    QPushButton* PreviewButton() const { return m_preview; }
    TBalloonHint* PreviewHint() const { return m_hint; }
    QLabel* FileCountLabel() const { return m_fileCount; }
    QLabel* FirstFileLabel() const { return m_firstFile; }
    QCheckBox* FileNameAsColumnBox() const { return m_fileNameAsColumn; }
    QCheckBox* WithoutExtBox() const { return m_withoutExt; }
    QCheckBox* MoveFilesBox() const { return m_moveFiles; }
    QLabel* MoveToFolderLabel() const { return m_moveToLabel; }
    TFolderEdit* MoveToFolderEdit() const { return m_moveTo; }

private:
    TFolderEdit* m_dataFolder;
    QComboBox* m_filter;
    QCheckBox* m_recursive;
    QPushButton* m_preview;
    TBalloonHint* m_hint;
    QLabel* m_fileCount;
    QLabel* m_firstFile;
    QCheckBox* m_fileNameAsColumn;
    QCheckBox* m_withoutExt;
    QCheckBox* m_moveFiles;
    QLabel* m_moveToLabel;
    TFolderEdit* m_moveTo;
};

}  // namespace ostrella::ui
