// The row reader contract every source is read through, and the decorators that change what a
// reader shows without touching the source: forwarding, column selection and a window of rows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrella {

// One source of rows. Every cell is UTF-8 text; a value the source lacks is the empty text, and
// IsAbsent tells it from a value that is there and empty (an XML element <a/> or <a></a>).
// Columns are addressed by 0-based ordinals, rows are numbered from 1.
//
// Iteration contract of every concrete reader:
// - after Open, when the source has rows, row 1 is current and RowNo is 1;
// - GotoIndex(n), n >= 1, makes row n current (GotoIndex(1) right after Open changes nothing);
// - Next moves from row k to row k + 1; after the last row HasNext is false;
// - TotalRows is computed by Open and does not change afterwards.
//
// Values are handed out without copying: the view returned by Value / FilteredValue stays valid
// until the reader moves (Next, GotoIndex, Open, Close) or is destroyed. Callers that keep a
// value longer copy it.
class TDataReader {
public:
    TDataReader() = default;
    virtual ~TDataReader() = default;
    TDataReader(const TDataReader&) = delete;
    TDataReader& operator=(const TDataReader&) = delete;

    // The class name ("TXmlReader"), used by DebugText and diagnostics.
    virtual std::string ClassName() const { return "TDataReader"; }

    // Number of the current row, from 1; CurrentRow unless a reader keeps its own count.
    virtual int64_t RowNo() const;
    // Position for error messages: " Row " + RowNo (leading blank included).
    virtual std::string PositionText() const;
    // Whether ColumnName gives real names.
    virtual bool HasColumnNames() const;
    // "DataReader class " + ClassName + CR LF + " Desc: " + Description.
    virtual std::string DebugText() const;
    // Prepares reading and makes row 1 current when the source has rows.
    virtual void Open() = 0;
    // Releases what Open took.
    virtual void Close() = 0;
    // Calls Open.
    virtual void OpenForRead();
    // Opening for a preview or sample of at most rowLimit rows; calls Open, ignoring the limit.
    virtual void OpenFirst(int64_t rowLimit);
    // Makes row rowNo (from 1) current.
    virtual void GotoIndex(int64_t rowNo) = 0;
    // True while the current position holds a row.
    virtual bool HasNext() const = 0;
    // Moves to the following row; past the last row the position holds none.
    virtual void Next() = 0;
    virtual std::string ColumnName(int ordinal) const = 0;
    // The cell of the current row; valid until the reader moves.
    virtual std::string_view Value(int ordinal) = 0;
    // The value as the conversion consumes it; Value unless a reader says otherwise.
    virtual std::string_view FilteredValue(int ordinal);
    // Number of rows the reader will deliver.
    virtual int64_t TotalRows() const = 0;
    virtual int ColumnCount() const = 0;
    // When true the row loop neither positions on row 1 first nor stops at TotalRows.
    virtual bool TotalRowsUnknown() const;
    // One line describing the source ("From File: " + path for files).
    virtual std::string Description() const = 0;
    // Path of the rejected-rows file that belongs to this source.
    virtual std::string BadFileName() const = 0;
    // True when the current row does not have the column at all (an element or attribute missing
    // from the record); its Value is then the empty text. False for a value that is there, empty
    // or not. Default: false (every value is there).
    virtual bool IsAbsent(int ordinal);

    // Where a reader reports what a run's log must show without failing a row (names that are no
    // columns, text kept as it was); the reader also writes it to the diagnostics log. Empty: the
    // diagnostics log only. Decorators pass it to the reader they wrap.
    using TWarningSink = std::function<void(const std::string&)>;
    virtual void SetWarningSink(TWarningSink sink) { m_WarningSink = std::move(sink); }

    void SetHasColumnNames(bool value) { m_HasColumnNames = value; }
    int64_t CurrentRow() const { return m_CurrentRow; }

protected:
    // Reports a warning: the diagnostics log at warn level, then the sink.
    void Warn(const std::string& text) const;

    TWarningSink m_WarningSink;
    bool m_HasColumnNames = false;
    // The row number kept by readers that use the default RowNo and PositionText.
    int64_t m_CurrentRow = 0;
};

// Forwards everything to an inner reader (not owned; it must outlive the decorator).
// OpenForRead and OpenFirst keep the base behaviour (both reach the forwarded Open), and
// TotalRowsUnknown stays false.
class TFilterDataReader : public TDataReader {
public:
    explicit TFilterDataReader(TDataReader& inner) : m_Inner(&inner) {}

    std::string ClassName() const override { return "TFilterDataReader"; }
    TDataReader& Inner() const { return *m_Inner; }

    int64_t RowNo() const override;
    std::string PositionText() const override;
    bool HasColumnNames() const override;
    // "FilterDataReader class " + ClassName + CR LF + " " + the inner reader's DebugText.
    std::string DebugText() const override;
    void Open() override;
    void Close() override;
    void GotoIndex(int64_t rowNo) override;
    bool HasNext() const override;
    void Next() override;
    std::string ColumnName(int ordinal) const override;
    std::string_view Value(int ordinal) override;
    std::string_view FilteredValue(int ordinal) override;
    int64_t TotalRows() const override;
    int ColumnCount() const override;
    std::string Description() const override;
    std::string BadFileName() const override;
    bool IsAbsent(int ordinal) override;
    void SetWarningSink(TWarningSink sink) override;

private:
    TDataReader* m_Inner;
};

// Shows a chosen subset and order of the inner reader's columns. Item i of the column map is the
// decimal ordinal of the inner column shown as column i; "-1" is a column the source does not
// have and reads as the empty text (with an empty name) that IsAbsent reports as absent. The map is parsed once, at construction;
// an item that is not an integer throws EConvertError. An ordinal outside the map throws
// EOstrellaError "List index out of bounds (" + ordinal + ")".
class TPartColumnDataReader : public TFilterDataReader {
public:
    TPartColumnDataReader(TDataReader& inner, const std::vector<std::string>& columnMap);

    std::string ClassName() const override { return "TPartColumnDataReader"; }
    const std::vector<int>& ColumnMap() const { return m_ColumnMap; }

    int ColumnCount() const override;
    std::string ColumnName(int ordinal) const override;
    std::string_view Value(int ordinal) override;
    std::string_view FilteredValue(int ordinal) override;
    bool IsAbsent(int ordinal) override;

private:
    int MapOrdinal(int ordinal) const;
    std::vector<int> m_ColumnMap;
};

// Holds at most one TPartColumnDataReader, which it owns: creating a new one frees the one held
// before (so a reference obtained earlier dies then).
class TPartColumnDataReaderAdapter {
public:
    TPartColumnDataReader& CreateReader(TDataReader& reader, const std::vector<std::string>& columnMap);
    TPartColumnDataReader* Current() const { return m_Reader.get(); }

private:
    std::unique_ptr<TPartColumnDataReader> m_Reader;
};

// Shows a window of the inner reader's rows: inner row StartRow is shown as row 1, at most MaxRows
// rows. It does not override HasNext: the row loop ends the window by comparing RowNo with
// TotalRows.
class TPartRowDataReader : public TFilterDataReader {
public:
    TPartRowDataReader(TDataReader& inner, int64_t startRow, int64_t maxRows);

    std::string ClassName() const override { return "TPartRowDataReader"; }
    int64_t StartRow() const { return m_StartRow; }
    int64_t MaxRows() const { return m_MaxRows; }

    // Inner TotalRows + 1 - StartRow, lowered to MaxRows, raised to 0.
    int64_t TotalRows() const override;
    // Inner GotoIndex(rowNo + StartRow - 1).
    void GotoIndex(int64_t rowNo) override;
    // Inner RowNo - StartRow + 1.
    int64_t RowNo() const override;

private:
    int64_t m_StartRow;
    int64_t m_MaxRows;
};

}  // namespace ostrella
