// The XML source page: the file, its element tree (or its text), the record element, the
// flattening depth ("To Sublevel"), the repeated element that splits records ("Record On") and
// a preview of the first rows. The controls carry the names the XML source package binds.
#pragma once

#include "ui/framework/UWizardDlg.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableView;
class QTreeWidget;

namespace ostrella::ui {

class TFileNameEdit;
class TXmlHighlighter;

class TOpenXmlDlg : public TWizardDlg {
    Q_OBJECT
public:
    // The file filter of the file edit.
    static constexpr const char* kFileFilter = "XML format files (*.xml;*.rdf;*.owl)|*.xml;*.rdf;*.owl|All files (*.*)|*.*";

    explicit TOpenXmlDlg(QWidget* parent = nullptr);

    TFileNameEdit* DataFileEdit() const { return m_dataFile; }
    QComboBox* ShowAsCombo() const { return m_showAs; }
    QTreeWidget* NodesTree() const { return m_nodes; }
    QPlainTextEdit* FileContent() const { return m_content; }
    QStackedWidget* ShowAsStack() const { return m_stack; }
    QComboBox* SublevelCombo() const { return m_sublevel; }
    QComboBox* RecordOnCombo() const { return m_recordOn; }
    QLabel* ValueNodeLabel() const { return m_valueNode; }
    QLabel* RowsLabel() const { return m_rows; }
    QTableView* Sheet() const { return m_sheet; }
    QProgressBar* ReadProgress() const { return m_progress; }
    QPushButton* StopButton() const { return m_stop; }
    QLabel* MessageLabel() const { return m_message; }

private:
    TFileNameEdit* m_dataFile;
    QComboBox* m_showAs;
    QStackedWidget* m_stack;
    QTreeWidget* m_nodes;
    QPlainTextEdit* m_content;
    QComboBox* m_sublevel;
    QComboBox* m_recordOn;
    QLabel* m_valueNode;
    QLabel* m_rows;
    QTableView* m_sheet;
    QProgressBar* m_progress;
    QPushButton* m_stop;
    QLabel* m_message;
};

}  // namespace ostrella::ui
