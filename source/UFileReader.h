// Base of the readers whose source is one file: file checks, the optional file-name column, the
// description, the rejected-rows file name and the log entry describing the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "source/UDataReader.h"

namespace ostrella {

// A reader over one file. The concrete reader fills ColumnNames and supplies FieldValue; this base
// adds one more column "FileName" after them when AddFileNameColumn is set.
class TFileReader : public TDataReader {
public:
    std::string ClassName() const override { return "TFileReader"; }

    // Checks the file and makes it the reader's file. The concrete reader's options call it before
    // every use. Throws EConvertError:
    //   "Can not find file: " + path   when there is no such file (a folder counts as none);
    //   "The file is empty: " + path   when it has no bytes;
    //   "Not a regular file: " + path  for a FIFO, device or socket, which cannot be read as a file;
    //   "Can not read file: " + path + " (" + reason + ")" when it cannot be opened for reading.
    // When CountsLines, LineCount is taken from the line count cache the first time it is asked for
    // (only the debug log asks, so a run without it never reads the file an extra time).
    void SetFileName(const std::string& path);

    // The reader's own columns, plus 1 when AddFileNameColumn.
    int ColumnCount() const override;
    // "FileName" for the extra column, otherwise ColumnNames[ordinal]. An ordinal outside throws
    // EOstrellaError "List index out of bounds (" + ordinal + ")".
    std::string ColumnName(int ordinal) const override;
    // For the extra column the file's name without folder (and, with WithoutFileExt, with the
    // first occurrence of its extension removed); otherwise FieldValue(ordinal).
    std::string_view Value(int ordinal) override;
    // False for the extra column, otherwise FieldIsAbsent(ordinal).
    bool IsAbsent(int ordinal) override;
    // "From File: " + FileName.
    std::string Description() const override;
    // FileName without its extension + "_bad" + ".csv" when the extension is exactly ".txt",
    // ".xls" or ".xlsx", else + ".txt" (orders.xml -> orders_bad.txt, report.TXT -> report_bad.txt).
    std::string BadFileName() const override;

    // Whether LogFileInfo writes the head of the file.
    virtual bool LogsFileHead() const { return true; }
    // Whether SetFileName counts the file's lines.
    virtual bool CountsLines() const { return true; }
    // The value of one of the reader's own columns in the current row.
    virtual std::string_view FieldValue(int ordinal) = 0;
    // Whether one of the reader's own columns is absent from the current row; false unless the
    // concrete reader knows better.
    virtual bool FieldIsAbsent(int ordinal) {
        (void)ordinal;
        return false;
    }

    // Writes the path, the size text, the line count and the head of the file at debug level to
    // the "Global" logger, once per path and process (for a packed file: the size with the kind of
    // packing and the line count of the unpacked text, no head). The concrete reader calls it when it opens.
    void LogFileInfo();

    bool AddFileNameColumn() const { return m_AddFileNameColumn; }
    void SetAddFileNameColumn(bool value) { m_AddFileNameColumn = value; }
    bool WithoutFileExt() const { return m_WithoutFileExt; }
    void SetWithoutFileExt(bool value) { m_WithoutFileExt = value; }
    int64_t LineCount() const;
    const std::string& FileName() const { return m_FileName; }
    const std::vector<std::string>& ColumnNames() const { return m_ColumnNames; }

protected:
    bool m_AddFileNameColumn = false;
    bool m_WithoutFileExt = false;
    mutable int64_t m_LineCount = -1;  // -1 until counted
    std::string m_FileName;
    std::vector<std::string> m_ColumnNames;

private:
    std::string m_FileNameValue;  // the value handed out for the file-name column
};

}  // namespace ostrella
