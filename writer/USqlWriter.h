// The SQL script writer: instead of writing rows into the database, writes the statements that
// would write them into a script file, in a chosen encoding.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "writer/UDataWriter.h"
#include "writer/USqlCreator.h"
#include "schema/UTableStruct.h"

namespace ostrella {

class TSqlWriter : public TDataWriter {
public:
    TSqlWriter();
    ~TSqlWriter() override;
    std::string ClassName() const override { return "TSqlWriter"; }

    TStringList GetFieldNames() const override { return m_FieldNames; }
    // Creates the missing folders, keeps an existing file as <name>.bak (replacing an older
    // backup), writes the byte-order mark, for Replace the delete statement, and prepares the
    // statement template. Throws EInOutError naming the file when it cannot be written.
    void BeforeWork() override;
    // Replace: the script starts by deleting the table's rows.
    bool EmptiesTarget() const override;
    void AfterWork() override;
    void NewRow() override;
    // Throws EConvertError for a value that cannot be converted (the row is not written).
    void SetValue(int fieldIndex, std::string_view value) override;
    // The statement gets the literal NULL for the field.
    void SetNull(int fieldIndex) override;
    // Appends the row's statement; a field without a value keeps its parameter reference.
    void Write() override;
    std::string GetDescription() const override { return "To File: " + m_ExpandedFileName; }
    bool NeedInitBySourceTableStruct() const override { return true; }
    void InitBySourceTableStruct(const TTableStruct& source) override;
    bool NeedReadSourceSample() const override { return true; }
    void ReadSourceSample(const TSampleRows& rows) override;

    // The description is borrowed; its FieldNames are copied.
    void SetTableStruct(TTableStruct* tableStruct);
    // "#yyyy#", "#mm#", "#dd#", "#hh#", "#mi#", "#ss#" become the current local time.
    void SetFileName(std::string_view fileName);
    // "ANSI", "UTF-8", "UTF-8 + BOM", "Unicode", "Unicode Big Endian".
    void SetEncodingName(std::string_view name) { m_EncodingName = name; }
    const std::string& FileName() const { return m_FileName; }
    const std::string& ExpandedFileName() const { return m_ExpandedFileName; }
    const std::string& EncodingName() const { return m_EncodingName; }
    TSqlCreator& SqlCreator() { return *m_SqlCreator; }

private:
    void WriteText(std::string_view text);
    void CloseFile();

    std::string m_FileName;
    std::string m_ExpandedFileName;
    std::string m_EncodingName = "UTF-8";
    TStringList m_FieldNames;
    TStringList m_AllFieldNames;
    TTableStruct* m_TableStruct = nullptr;
    std::FILE* m_File = nullptr;
    long m_GoodSize = 0;  // bytes of whole statements in the file
    TSqlTemplate m_Template;
    std::vector<TSqlValue> m_Row;
    std::vector<bool> m_Set;
    std::unique_ptr<TSqlCreator> m_SqlCreator;
};

}  // namespace ostrella
