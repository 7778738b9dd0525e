// "Database Information": kind and server version of each connected database, to read and
// copy.
#pragma once

#include <QDialog>

#include <string>
#include <utility>
#include <vector>

class QPlainTextEdit;

namespace ostrella::ui {

class TDBInfoDlg : public QDialog {
    Q_OBJECT
public:
    // One entry per database side: the heading ("[Target DB]") and the side's information
    // ("DB Type: ..." CR LF "Version: ..."); empty information means not connected.
    using TSides = std::vector<std::pair<QString, std::string>>;
    explicit TDBInfoDlg(QWidget* parent = nullptr);

    // Clears the text and adds, for each connected side, its heading, its information and an
    // empty line.
    void ShowInfo(const TSides& sides);
    QString Text() const;
    // Puts the whole text on the clipboard.
    void Copy() const;
    QPlainTextEdit* Memo() const { return m_memInfo; }
    QSize sizeHint() const override { return {460, 300}; }

private:
    QPlainTextEdit* m_memInfo;
};

}  // namespace ostrella::ui
