// SQL script writer.
#include "writer/USqlWriter.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <unistd.h>

#include "util/UEncoding.h"
#include "util/UErrors.h"
#include "util/UUnicode.h"
#include "values/UNumberFormatParser.h"

namespace ostrella {

namespace fs = std::filesystem;

// Line breaks inside values are written as escapes, so O'Brien, CR LF, Jr becomes 'O''Brien\r\nJr'
// and a value never spreads over several script lines.
TSqlWriter::TSqlWriter() : m_SqlCreator(std::make_unique<TSqlCreator>()) { m_SqlCreator->SetEscapeLineBreaks(true); }

TSqlWriter::~TSqlWriter() { CloseFile(); }

// A null description is accepted; the copied field names then keep their previous value.
void TSqlWriter::SetTableStruct(TTableStruct* tableStruct) {
    m_TableStruct = tableStruct;
    m_SqlCreator->SetTableStruct(tableStruct);
    if (tableStruct) m_FieldNames = tableStruct->FieldNames;
}

void TSqlWriter::SetFileName(std::string_view fileName) {
    m_FileName = fileName;
    m_ExpandedFileName = ExpandDatePlaceholders(fileName);
}

// Source field names are taken only when none came from the description; the types of all source
// fields go to the creator so it can mark the number fields.
void TSqlWriter::InitBySourceTableStruct(const TTableStruct& source) {
    if (m_FieldNames.Empty()) m_FieldNames = source.FieldNames;
    m_AllFieldNames = source.AllFieldNames;
    std::vector<std::pair<std::string, TFieldType>> types;
    for (const auto& name : source.AllFieldNames) types.emplace_back(name, source.GetFieldType(name));
    m_SqlCreator->SetNumberFieldsFromTypes(types);
}

void TSqlWriter::ReadSourceSample(const TSampleRows& rows) {
    if (m_TableStruct) m_TableStruct->ReadSourceSampleForToFile(rows);
}

bool TSqlWriter::EmptiesTarget() const { return m_TableStruct && LowerCase(m_TableStruct->LoadType) == "replace"; }

void TSqlWriter::BeforeWork() {
    if (!m_TableStruct) throw EOstrellaError("TSqlWriter: the table description is not set");
    // Closing first lets BeforeWork run again on the same writer without leaving the previous
    // handle open.
    CloseFile();
    const fs::path path(m_ExpandedFileName);
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    // Only one backup is kept: the old .bak is removed before the current file takes its name, and
    // a failed rename stops the run before anything is overwritten.
    if (fs::exists(path, ec)) {
        const fs::path backup = m_ExpandedFileName + ".bak";
        fs::remove(backup, ec);
        fs::rename(path, backup, ec);
        if (ec) throw EInOutError(ec.value(), "Cannot rename \"" + path.string() + "\": " + ec.message());
    }
    m_File = std::fopen(path.c_str(), "wb");
    m_GoodSize = 0;
    if (!m_File) {
        const int error = errno;
        throw EInOutError(error, "Cannot create file \"" + path.string() + "\". " + std::strerror(error));
    }
    // The UTF-8 mark can go through WriteText, which passes UTF-8 unchanged; the UTF-16 marks are
    // written raw because WriteText would re-encode them.
    if (m_EncodingName == "UTF-8 + BOM") WriteText("\xEF\xBB\xBF");
    else if (m_EncodingName == "Unicode") std::fwrite("\xFF\xFE", 1, 2, m_File);
    else if (m_EncodingName == "Unicode Big Endian") std::fwrite("\xFE\xFF", 1, 2, m_File);
    // Counting the mark as good output means a failed write later truncates back to just after it.
    m_GoodSize = std::ftell(m_File);
    if (LowerCase(m_TableStruct->LoadType) == "replace") WriteText(m_SqlCreator->GetDeleteSql() + ";\r\n");
    m_Template = m_SqlCreator->MakeTemplate(m_SqlCreator->GetWriteSql() + ";\r\n");
    // One slot and one set-flag per creator field; SetValue and SetNull check indexes against this
    // size.
    m_Row.assign(m_SqlCreator->FieldCount(), TSqlValue{});
    m_Set.assign(m_SqlCreator->FieldCount(), false);
}

void TSqlWriter::WriteText(std::string_view text) {
    if (!m_File) throw EOstrellaError("TSqlWriter: the file is not open");
    std::string bytes;
    // Any name containing UTF-8 is written as is; every other name except ANSI/Ansi becomes
    // UTF-16, big-endian only for "Unicode Big Endian".
    if (m_EncodingName == "ANSI" || m_EncodingName == "Ansi") bytes = Utf8ToAnsi(text);
    else if (m_EncodingName.find("UTF-8") != std::string::npos) bytes = text;
    else bytes = Utf8ToUtf16(text, m_EncodingName == "Unicode Big Endian");
    // Every statement reaches the file before the row counts as written, and a statement that
    // does not fit (a full disk) is taken out again, so the script holds exactly the rows the
    // run log counts and ends with a whole statement.
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_File) != bytes.size() || std::fflush(m_File) != 0) {
        const int error = errno;
        std::clearerr(m_File);
        // m_GoodSize still ends at the last whole statement, so truncating there and seeking back
        // drops the partial one and the next write starts from it.
        if (::ftruncate(::fileno(m_File), m_GoodSize) == 0) std::fseek(m_File, m_GoodSize, SEEK_SET);
        throw EInOutError(error, "Cannot write file \"" + m_ExpandedFileName + "\". " + std::strerror(error));
    }
    m_GoodSize += static_cast<long>(bytes.size());
}

void TSqlWriter::CloseFile() {
    if (m_File) {
        std::fclose(m_File);
        m_File = nullptr;
    }
}

void TSqlWriter::AfterWork() {
    // The file is closed even when the final flush fails.
    if (m_File && std::fflush(m_File) != 0) {
        const int error = errno;
        CloseFile();
        throw EInOutError(error, "Cannot write file \"" + m_ExpandedFileName + "\". " + std::strerror(error));
    }
    CloseFile();
}

// Values and flags are cleared but sizes kept, so a row abandoned after a failed SetValue leaves
// nothing behind.
void TSqlWriter::NewRow() {
    for (auto& value : m_Row) value = TSqlValue{};
    m_Set.assign(m_Set.size(), false);
}

void TSqlWriter::SetValue(int fieldIndex, std::string_view value) {
    if (fieldIndex < 0 || static_cast<std::size_t>(fieldIndex) >= m_Row.size())
        throw EOstrellaError("List index out of bounds (" + std::to_string(fieldIndex) + ")");
    // ConvertValue runs before the flag is set, so a value that throws leaves the field unset.
    m_SqlCreator->ConvertValue(fieldIndex, value, m_Row[static_cast<std::size_t>(fieldIndex)]);
    m_Set[static_cast<std::size_t>(fieldIndex)] = true;
}

void TSqlWriter::SetNull(int fieldIndex) {
    if (fieldIndex < 0 || static_cast<std::size_t>(fieldIndex) >= m_Row.size())
        throw EOstrellaError("List index out of bounds (" + std::to_string(fieldIndex) + ")");
    // The flag is set, which is what separates this NULL from a field that never got a value.
    m_Row[static_cast<std::size_t>(fieldIndex)] = TSqlValue{};
    m_Set[static_cast<std::size_t>(fieldIndex)] = true;
}

void TSqlWriter::Write() {
    // A null pointer marks a field with no value; FillTemplate then keeps its parameter reference,
    // such as :p_name_0.
    std::vector<const TSqlValue*> values(m_Row.size(), nullptr);
    for (std::size_t i = 0; i < m_Row.size(); ++i)
        if (m_Set[i]) values[i] = &m_Row[i];
    WriteText(m_SqlCreator->FillTemplate(m_Template, values));
}

}  // namespace ostrella
