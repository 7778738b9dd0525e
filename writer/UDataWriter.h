// The writer contract: the row loop hands every converted row to one writer through these
// operations (BeforeWork, per row NewRow / SetValue / Write, FlushBatch for batch writers,
// AfterWork) and reads the error details of a failed batch.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/UErrors.h"
#include "util/UNameValueList.h"
#include "values/UDateFormatParser.h"

namespace ostrella {

class TTableStruct;

// The writer cannot go on with this item: the server rolled back the transaction (a deadlock or
// a cluster's certification failure inside the one-transaction work, a failed commit) or the
// connection was lost. what() says which rows it concerns and why.
// NotWrittenRows: rows handed to the writer that are known not to be in the table (they are not
// among GetErrorRows); UnknownRows: rows whose outcome the client could not see (the line broke
// while they were committed) and that could not be checked; TransactionLost: the whole work of
// the writer (one transaction) was rolled back by the server.
class EWriteAborted : public EDatabaseError {
public:
    EWriteAborted(const std::string& message, int64_t notWrittenRows, int64_t unknownRows, bool transactionLost,
                  unsigned errorCode = 0)
        : EDatabaseError(message, errorCode),
          m_notWritten(notWrittenRows),
          m_unknown(unknownRows),
          m_transactionLost(transactionLost) {}
    int64_t NotWrittenRows() const { return m_notWritten; }
    int64_t UnknownRows() const { return m_unknown; }
    bool TransactionLost() const { return m_transactionLost; }

private:
    int64_t m_notWritten;
    int64_t m_unknown;
    bool m_transactionLost;
};

class TDataWriter {
public:
    TDataWriter() = default;
    virtual ~TDataWriter() = default;
    TDataWriter(const TDataWriter&) = delete;
    TDataWriter& operator=(const TDataWriter&) = delete;

    virtual std::string ClassName() const { return "TDataWriter"; }

    // Virtual operations in their fixed order.
    // The target field names in write order.
    virtual TStringList GetFieldNames() const = 0;
    virtual void BeforeWork() {}
    virtual void AfterWork() {}
    virtual void NewRow() {}
    virtual void SetValue(int fieldIndex, std::string_view value) {
        (void)fieldIndex;
        (void)value;
    }
    // The field gets no value at all (NULL in a table). A writer without such a value writes the
    // empty text.
    virtual void SetNull(int fieldIndex) { SetValue(fieldIndex, {}); }
    virtual void Write() {}
    // True when rows are buffered and errors are reported per batch.
    virtual bool IsBatchWrite() const { return false; }
    // The failed batch: its rows (for the rejected-rows file), messages and row count.
    virtual std::string GetErrorRows() const { return {}; }
    virtual std::string GetErrorMessage() const { return {}; }
    virtual int GetErrorCount() const { return 0; }
    // The failed batch's rows by number: the n-th Write since BeforeWork (or RestartWork) is
    // row n. Empty when the writer does not know them.
    virtual std::vector<int64_t> GetErrorRowNumbers() const { return {}; }
    // Writes the rows still buffered.
    virtual void FlushBatch() {}
    // Ends the work after a run that did not complete (stopped, too many errors, an item that
    // failed): a writer whose whole work is one transaction undoes it, any other ends as
    // AfterWork does so that what it wrote stays. True when the rows written were undone.
    virtual bool AbortWork() {
        AfterWork();
        return false;
    }
    // True while the rows written since BeforeWork exist only if AfterWork completes (one
    // transaction for the whole work): a failed AfterWork then means none of them was kept.
    virtual bool WritesInOneTransaction() const { return false; }
    // Starts the work again after its connection was opened anew between two items (the work
    // before was ended with AfterWork): as BeforeWork, but the table is not emptied again.
    virtual void RestartWork() { BeforeWork(); }
    // True when BeforeWork removes the target's rows (Replace): a source without records then
    // must not reach it.
    virtual bool EmptiesTarget() const { return false; }
    // Warnings the target returned for rows written since the last call (each text names its
    // rows); the row loop writes them to the run's log.
    virtual std::vector<std::string> TakeWarnings() { return {}; }
    virtual std::string GetDescription() const { return {}; }
    // How many more rows may fail before the item's error limit is exceeded (-1: no limit); the
    // row loop keeps it current, so a writer that retries rows one by one stops at the limit.
    virtual void SetErrorAllowance(int64_t rows) { (void)rows; }
    // How many rows the item is expected to write (-1: unknown), set before BeforeWork, so a
    // writer can refuse early what cannot fit.
    virtual void SetExpectedRowCount(int64_t rows) { (void)rows; }
    virtual bool NeedInitBySourceTableStruct() const { return true; }
    virtual void InitBySourceTableStruct(const TTableStruct& source) { (void)source; }
    virtual bool NeedReadSourceSample() const { return false; }
    virtual void ReadSourceSample(const TSampleRows& rows) { (void)rows; }

    // The write column count.
    std::size_t FieldCount() const { return GetFieldNames().Count(); }
    // "DataWriter class " + class name + CR LF + " Desc: " + GetDescription.
    std::string DebugText() const { return "DataWriter class " + ClassName() + "\r\n Desc: " + GetDescription(); }
};

}  // namespace ostrella
