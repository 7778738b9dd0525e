// Edits with a "…" button that opens a file or folder chooser (through the prompt).
#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace ostrella::ui {

// A filter in the form the session settings and page descriptions use,
// "desc|*.a;*.b|desc2|*.c", as the chooser's notation "desc (*.a *.b);;desc2 (*.c)". "*.*"
// becomes "*". A text without "|" is taken as it is.
QString ConvertFileFilter(const QString& filter);

// A line edit for a file name; "…" chooses a file to open (or, with SetForSaving, to save).
class TFileNameEdit : public QWidget {
    Q_OBJECT
public:
    explicit TFileNameEdit(QWidget* parent = nullptr);
    ~TFileNameEdit() override;

    QString text() const;
    void setText(const QString& text);
    // Filter in the "desc|*.a;*.b" form.
    void SetFilter(const QString& filter) { m_filter = filter; }
    QString Filter() const { return m_filter; }
    void SetForSaving(bool forSaving) { m_forSaving = forSaving; }
    // Where the chooser starts while the edit is empty (the folder last used for this kind).
    void SetStartFolder(const QString& folder) { m_startFolder = folder; }
    QLineEdit* LineEdit() const { return m_edit; }
    QToolButton* Button() const { return m_button; }

signals:
    // The text changed, by typing or by the chooser.
    void textChanged(const QString& text);
    // A file was chosen with the button.
    void fileChosen(const QString& fileName);
    // Return was pressed or the edit lost the focus.
    void editingFinished();

private:
    void Choose();
    QLineEdit* m_edit;
    QToolButton* m_button;
    QString m_filter;
    QString m_startFolder;
    bool m_forSaving = false;
};

// A line edit for a folder; "…" chooses a folder.
class TFolderEdit : public QWidget {
    Q_OBJECT
public:
    explicit TFolderEdit(QWidget* parent = nullptr);
    ~TFolderEdit() override;

    QString text() const;
    void setText(const QString& text);
    // Where the chooser starts while the edit is empty (the folder last used for this kind).
    void SetStartFolder(const QString& folder) { m_startFolder = folder; }
    QLineEdit* LineEdit() const { return m_edit; }
    QToolButton* Button() const { return m_button; }

signals:
    void textChanged(const QString& text);
    void folderChosen(const QString& folder);

private:
    void Choose();
    QLineEdit* m_edit;
    QToolButton* m_button;
    QString m_startFolder;
};

}  // namespace ostrella::ui
