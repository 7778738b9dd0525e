// The rejected-rows file of an item: CSV, UTF-8 with byte-order mark, beside the source.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace ostrella {

class TDataReader;

// Collects the rows an item could not write. The file is opened at the first rejected output,
// so a run that rejects nothing creates nothing; Finish deletes a file of the same name left by
// an earlier run when this run rejected nothing. Single rejected rows (CSV lines) and the text
// blocks of failed batches share one file. Failures of the file never stop the conversion: they
// are written to the "Global" log at debug level.
//
// Runs of the same source at the same time: from its first rejected row to Finish an item holds
// a lock on the file (an advisory lock on "<file>.lock", which exists only meanwhile). A run that
// finds the file locked writes its rows to a file of its own, "<name>.<process id><extension>",
// and a run that rejected nothing deletes the file only when nobody holds the lock.
class TBadFileCreator {
public:
    TBadFileCreator() = default;
    ~TBadFileCreator();
    TBadFileCreator(const TBadFileCreator&) = delete;
    TBadFileCreator& operator=(const TBadFileCreator&) = delete;

    // Takes the file name (date markers "#yyyy#", "#mm#", "#dd#", "#hh#", "#mi#", "#ss#"
    // replaced, without regard to case) and the column names from the reader. The reader must
    // stay alive until Finish.
    void Init(TDataReader& reader);
    // Starts an item: nothing rejected yet.
    void StartCreate();
    // Appends the reader's current row as one CSV line.
    void WriteCurrentRow();
    // Appends a block of text (the rejected rows of a failed batch) as it is.
    void WriteTextBlock(std::string_view text);
    // Closes the file; deletes it when nothing was rejected.
    void Finish();
    // A rejected row that could not be saved (counted in LostCount, `reason` in LostReason).
    void CountLost(const std::string& reason);
    // Puts `note` (one CSV field) as the first line of the file, after the byte-order mark.
    // Failures are written to the "Global" log at debug level.
    static void PrependNote(const std::string& fileName, std::string_view note);

    const std::string& FileName() const { return m_fileName; }
    bool IsOpen() const { return m_isOpen; }
    bool HasRecords() const { return m_hasRecords; }
    // Rejected rows (or blocks of a failed batch) of the current item that could not be saved,
    // and the last reason; reset by StartCreate.
    int LostCount() const { return m_lostCount; }
    const std::string& LostReason() const { return m_lostReason; }

    // The CSV line of a row: every value in double quotation marks, quotes doubled, values
    // joined by ",", ended by CR LF. Line breaks inside a value stay (inside its quotes), so
    // a CSV reader gets the value back as it was.
    static std::string CsvLine(const std::vector<std::string_view>& values);

private:
    bool EnsureOpen();
    void Unlock();

    std::string m_fileName;
    TDataReader* m_reader = nullptr;
    int m_columnCount = 0;
    bool m_hasHeader = false;
    std::vector<std::string> m_columnNames;
    std::ofstream m_out;
    bool m_isOpen = false;
    bool m_hasRecords = false;
    int m_lostCount = 0;
    std::string m_lostReason;
    int m_lockFd = -1;
    std::string m_lockPath;
};

// Replaces the date markers of a file name with the current local date and time.
std::string ReplaceDateMarkers(std::string_view name);

}  // namespace ostrella
