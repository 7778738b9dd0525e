// The URL page, first page of a 1-to-1 wizard whose source is on the web: the address, the
// local file it is saved to (proposed from the address), "Save File" and "Stop", and the
// download's progress. "Next" passes only with a complete download.
#pragma once

#include <QString>

#include <memory>
#include <string>

#include "ui/framework/UWizardDlg.h"

class QLabel;
class QLineEdit;
class QProgressBar;

namespace ostrella {
class TFileDownloader;
}

namespace ostrella::ui {

class TFileNameEdit;
class TGUIProgressMonitor;

class TOpenUrlDlg : public TWizardDlg {
    Q_OBJECT
public:
    // `sourceType`: "Xml" (the proposed file ends in ".xml").
    explicit TOpenUrlDlg(const QString& sourceType, QWidget* parent = nullptr);
    ~TOpenUrlDlg() override;

    // The local file proposed for a URL: the per-user folder + the URL's last part (query and
    // fragment cut off; "a" when empty) without its extension + "." + the source type in lower
    // case. The name is made safe: no path separators, leading dots or control characters.
    static QString ProposedFile(const QString& url, const QString& sourceType, const QString& folder);

    // "Save File": the checks, then the download. True when it completed.
    bool SaveFile();
    // Asks a running download to stop.
    void StopDownload();
    bool Downloading() const { return m_downloader != nullptr; }

    // "Next": see the .cpp.
    bool FetchUrl(std::string& fileName, std::string& url) override;
    void ShowUrl(const std::string& url, const std::string& dataFile) override;

    QLineEdit* UrlEdit() const { return m_url; }
    TFileNameEdit* SaveToEdit() const { return m_saveTo; }
    QPushButton* SaveFileButton() const { return m_saveFile; }
    QPushButton* StopButton() const { return m_stop; }
    QProgressBar* ProgressBar() const { return m_bar; }
    QLabel* PercentLabel() const { return m_percent; }
    QLabel* MessageLabel() const { return m_message; }
    QLabel* NoticeLabel() const { return m_notice; }
    // Whether the bar shows a whole download.
    bool ProgressFull() const;
    TGUIProgressMonitor& Monitor() const { return *m_monitor; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool CheckInput();
    void Download();
    void ProposeFile();

    QString m_sourceType;
    QLineEdit* m_url;
    TFileNameEdit* m_saveTo;
    QPushButton* m_saveFile;
    QPushButton* m_stop;
    QProgressBar* m_bar;
    QLabel* m_percent;
    QLabel* m_message;
    QLabel* m_notice;
    std::unique_ptr<TGUIProgressMonitor> m_monitor;
    TFileDownloader* m_downloader = nullptr;  // the running download's, else null
};

}  // namespace ostrella::ui
