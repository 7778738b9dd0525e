// In-memory sources and targets for the engine's tests: a table reader, a recording writer and
// option objects around them.
#pragma once

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "persistence/UIniFile.h"
#include "schema/UTableStruct.h"
#include "source/UDataReader.h"
#include "source/USourceOptions.h"
#include "util/UErrors.h"
#include "writer/UDataWriter.h"
#include "writer/UDestOptions.h"

namespace ostrella::test {

using TRows = std::vector<std::vector<std::string>>;

// A reader over a fixed table; the value "READFAIL" throws when read, and "(absent)" is a value
// the row does not have (read as the empty text).
class TTableReader : public TDataReader {
public:
    TTableReader(std::string badFile, std::vector<std::string> names, TRows rows)
        : m_badFile(std::move(badFile)), m_names(std::move(names)), m_rows(std::move(rows)) {
        m_HasColumnNames = true;
    }
    // Rows are numbered from 1, so Open puts the cursor on the first row. GotoIndex sets the
    // cursor without checking it, and HasNext is true only while the cursor is between 1 and the
    // row count. An empty table therefore ends the loop at once, and with 3 rows the cursor stands
    // at 4 after the third Next.
    void Open() override { m_CurrentRow = 1; }
    void Close() override { ++closeCount; }
    void GotoIndex(int64_t rowNo) override { m_CurrentRow = rowNo; }
    bool HasNext() const override { return m_CurrentRow >= 1 && m_CurrentRow <= static_cast<int64_t>(m_rows.size()); }
    void Next() override { ++m_CurrentRow; }
    std::string ColumnName(int i) const override { return m_names[static_cast<size_t>(i)]; }
    // Reads the cell of the current row, so the cursor must be in range. An "(absent)" cell reads
    // as an empty view, so the converter sees the same empty text as for a real empty value and
    // must ask IsAbsent to tell them apart.
    std::string_view Value(int i) override {
        const std::string& cell = m_rows[static_cast<size_t>(m_CurrentRow - 1)][static_cast<size_t>(i)];
        return cell == kAbsent ? std::string_view() : std::string_view(cell);
    }
    // Compares the raw cell, so only a cell holding exactly "(absent)" counts as absent.
    bool IsAbsent(int i) override {
        return m_rows[static_cast<size_t>(m_CurrentRow - 1)][static_cast<size_t>(i)] == kAbsent;
    }
    static constexpr std::string_view kAbsent = "(absent)";
    // Goes through Value, so an absent cell never throws. "READFAIL" throws an ordinary error that
    // the converter counts against the row. "NOMEMORY" throws std::bad_alloc, which the converter
    // rethrows to fail the whole item.
    std::string_view FilteredValue(int i) override {
        const std::string_view v = Value(i);
        if (v == "READFAIL") throw EOstrellaError("cannot read");
        if (v == "NOMEMORY") throw std::bad_alloc();
        return v;
    }
    int64_t TotalRows() const override { return static_cast<int64_t>(m_rows.size()); }
    int ColumnCount() const override { return static_cast<int>(m_names.size()); }
    std::string Description() const override { return "From Table: test"; }
    std::string BadFileName() const override { return m_badFile; }

    // Counts Close calls on this reader only; each CreateReader of the source options builds a new
    // reader starting at 0.
    int closeCount = 0;

private:
    std::string m_badFile;
    std::vector<std::string> m_names;
    TRows m_rows;
};

// Records written rows; a field set to NULL records "(null)". A value starting with "BAD" cannot
// be set (the message quotes it); "WFAIL" fails its write (row by row) or its batch.
class TRecordingWriter : public TDataWriter {
public:
    // A batchSize of 0 makes every Write act at once; a positive size queues rows and reports
    // IsBatchWrite.
    explicit TRecordingWriter(std::vector<std::string> fields, int batchSize = 0)
        : m_batchSize(batchSize) {
        for (auto& f : fields) m_fields.Add(f);
    }
    TStringList GetFieldNames() const override { return m_fields; }
    // Restarts the write numbering, so the batch numbers of each work begin at 1.
    void BeforeWork() override {
        ++beforeWork;
        m_writeCount = 0;
    }
    void AfterWork() override {
        ++afterWork;
        // The call is counted before the optional failure, so a failed commit still shows in
        // afterWork.
        if (failAfterWork) throw EDatabaseError("commit failed");
    }
    void NewRow() override { m_row.clear(); }
    // The column index is ignored and values are kept in call order. A rejected value leaves the
    // earlier values of the row in m_row until the next NewRow.
    void SetValue(int, std::string_view value) override {
        if (value.starts_with("BAD")) throw EConvertError("cannot set " + std::string(value));
        m_row.emplace_back(value);
    }
    void SetNull(int) override { m_row.emplace_back("(null)"); }
    // Row by row, a row holding a "WFAIL" cell throws and is not recorded. In batches, the row and
    // its write number are queued, and the batch is flushed once it is full. For example, with a
    // size of 2 the second write flushes writes 1 and 2, and a third waits for an explicit
    // FlushBatch.
    void Write() override {
        ++m_writeCount;
        if (m_batchSize == 0) {
            if (Contains(m_row, "WFAIL")) throw EDatabaseError("write failed");
            written.push_back(m_row);
            return;
        }
        m_batch.push_back(m_row);
        m_batchNumbers.push_back(m_writeCount);
        if (static_cast<int>(m_batch.size()) >= m_batchSize) FlushBatch();
    }
    bool IsBatchWrite() const override { return m_batchSize > 0; }
    // The previous error state is cleared, and the queue is swapped out first, so the batch is
    // empty again even when this throws. Good rows are recorded and failed ones are counted, each
    // with its first cell in the error text. For example, the batch [A], [WFAIL] records [A],
    // gives an error count of 1 and then throws.
    void FlushBatch() override {
        m_errorRows.clear();
        m_errorNumbers.clear();
        m_errorCount = 0;
        std::vector<std::vector<std::string>> batch;
        batch.swap(m_batch);
        std::vector<int64_t> numbers;
        numbers.swap(m_batchNumbers);
        for (std::size_t i = 0; i < batch.size(); ++i) {
            auto& row = batch[i];
            if (Contains(row, "WFAIL")) {
                ++m_errorCount;
                m_errorRows += "\r\nrejected " + row[0];
                if (numberRows) m_errorNumbers.push_back(numbers[i]);
            } else {
                written.push_back(row);
            }
        }
        if (m_errorCount > 0) throw EDatabaseError("batch failed");
    }
    std::string GetErrorRows() const override { return m_errorRows; }
    std::string GetErrorMessage() const override { return std::to_string(m_errorCount) + " rows failed"; }
    int GetErrorCount() const override { return m_errorCount; }
    std::vector<int64_t> GetErrorRowNumbers() const override { return m_errorNumbers; }
    std::string GetDescription() const override { return "To Table: fake"; }
    bool NeedInitBySourceTableStruct() const override { return needInitBySource; }
    // Counts the calls and appends the source field names, so a second call repeats them in
    // sourceFields.
    void InitBySourceTableStruct(const TTableStruct& source) override {
        ++initBySource;
        for (size_t i = 0; i < source.FieldNames.Count(); ++i) sourceFields.push_back(source.FieldNames[i]);
    }
    // With oneTransaction the written rows exist only once AfterWork succeeds, and AbortWork
    // undoes them.
    bool AbortWork() override {
        ++abortWork;
        if (!oneTransaction) return TDataWriter::AbortWork();
        written.clear();
        return true;
    }
    bool WritesInOneTransaction() const override { return oneTransaction; }

    TRows written;
    int beforeWork = 0, afterWork = 0, abortWork = 0;
    bool failAfterWork = false;
    bool oneTransaction = false;
    bool needInitBySource = false;
    bool numberRows = true;  // GetErrorRowNumbers names the failed rows
    int initBySource = 0;
    std::vector<std::string> sourceFields;

private:
    // Matches whole cells only: "WFAIL2" does not count as "WFAIL".
    static bool Contains(const std::vector<std::string>& row, std::string_view v) {
        for (const auto& x : row)
            if (x == v) return true;
        return false;
    }
    TStringList m_fields;
    int m_batchSize;
    std::vector<std::string> m_row;
    TRows m_batch;
    std::string m_errorRows;
    std::vector<int64_t> m_errorNumbers;
    // Kept parallel to m_batch: entry i is the write number of the queued row i.
    std::vector<int64_t> m_batchNumbers;
    int64_t m_writeCount = 0;
    int m_errorCount = 0;
};

// Keeps the table and hands each new reader its own copy of it; SetSource and SetParam change
// nothing.
class TTableSourceOptions : public TSourceOptions {
public:
    TTableSourceOptions(std::string badFile, std::vector<std::string> names, TRows rows)
        : m_badFile(std::move(badFile)), m_names(std::move(names)), m_rows(std::move(rows)) {}
    std::unique_ptr<TDataReader> CreateReader() override {
        return std::make_unique<TTableReader>(m_badFile, m_names, m_rows);
    }
    void ConfigureReader() override {}
    std::string SourceDisplayName() const override { return "test-source"; }
    std::string SourceName() const override { return "test-source"; }
    void SetSource(std::string_view) override {}
    void SetParam(std::string_view, std::string_view) override {}
    std::string GetParam(std::string_view) const override { return {}; }

private:
    std::string m_badFile;
    std::vector<std::string> m_names;
    TRows m_rows;
};

// Owns the writer, and ChooseWriter makes it the current writer. The other hooks do nothing, and
// Writer gives checks access to what was recorded.
class TRecordingDestOptions : public TDestOptions {
public:
    explicit TRecordingDestOptions(std::unique_ptr<TRecordingWriter> writer) : m_writer(std::move(writer)) {}
    void SaveToFile(TIniFile&, std::string_view) override {}
    void LoadFromFile(const TIniFile&, std::string_view) override {}
    void CreateWriters() override {}
    void ChooseWriter() override { m_CurrentWriter = m_writer.get(); }
    void RefreshAfterNTo1First(const TStringList&) override {}
    std::string GetDestDescription() const override { return "fake table"; }
    std::string GetDestItemName() const override { return "fake"; }
    void FillDefaultFieldMap() override {}
    TRecordingWriter& Writer() { return *m_writer; }

protected:
    bool IsDateColumn(std::string_view) const override { return false; }

private:
    std::unique_ptr<TRecordingWriter> m_writer;
};

}  // namespace ostrella::test
