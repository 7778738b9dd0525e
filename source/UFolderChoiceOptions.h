// The folder set of an N-to-1 import: which files of which folder, and where they go afterwards.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "source/UFolderScanner.h"
#include "source/USourceSetChoiceOptions.h"

namespace ostrella {

class TIniFile;

// Folder options. Session keys, in this order: "DataFolder", "Recursive", "Filter", "MoveFiles",
// "MoveToFolder" (booleans "1"/"0"). When "Filter" is empty the legacy key "Ext" gives the mask:
// "*." + its value, or "*.*" when it is "all" or empty. AddFileNameColumn and WithoutFileExt are
// set by the folder page and handed to every item; they are not stored.
class TFolderChoiceOptions : public TSourceSetChoiceOptions {
public:
    TFolderChoiceOptions();
    ~TFolderChoiceOptions() override;

    std::string ClassName() const override { return "TFolderChoiceOptions"; }

    // --- option-object operations ---
    void SaveToFile(TIniFile& file, std::string_view section) override;
    // Reads the keys (see above), then Refresh.
    void LoadFromFile(const TIniFile& file, std::string_view section) override;
    // Equal DataFolder, Filter and Recursive.
    bool SameAs(const TDataConvertModel& other) const override;
    // Refresh: scans the folder again.
    void AfterLoad() override { Refresh(); }

    // --- set-choice operations ---
    // When the path contains DataFolder: the text after its first occurrence without leading
    // separators; otherwise the path unchanged.
    std::string RelativeName(std::string_view path) const override;
    // When the name does not contain DataFolder: DataFolder + separator + the name without leading
    // separators; otherwise the name unchanged.
    std::string FullPath(std::string_view name) const override;
    std::string FirstFile() const override;
    int FileCount() const override;
    // The item's AddFileNameColumn and WithoutFileExt (when they are file source options) from
    // these options, then SetSource(FullPath(Files[index])). An index outside throws
    // EOstrellaError "List index out of bounds (" + index + ")".
    void ConfigureItemSource(TSourceOptions& itemOptions, int index) override;
    int IndexOfFile(std::string_view name) const override;
    std::vector<std::string> GetRelativeNames() const override { return m_RelativeNames; }
    std::string GetDataFolder() const override { return m_DataFolder; }
    // RelativeName without its extension (the first occurrence of the extension removed).
    std::string ItemName(std::string_view path) const override;
    // When MoveFiles: moves each file into MoveToFolder under its own name, logging
    // "Move file " + path + " to " + new path at debug level to "Global". A file whose name is
    // already taken in MoveToFolder, or that cannot be moved, stays where it is (a debug line
    // "Can not move file " + path + " to " + new path + ": " + reason says why); nothing is ever
    // overwritten.
    void AfterConvertAll(const std::vector<std::string>& paths) override;
    // DataFolder + separator + Filter, e.g. "/data/in/*.xml".
    std::string GetDisplayText() const override;

    // Scans DataFolder with Filter and Recursive; rebuilds Files and RelativeNames.
    void Refresh();

    const std::string& DataFolder() const { return m_DataFolder; }
    void SetDataFolder(std::string_view value) { m_DataFolder = value; }
    const std::string& Filter() const { return m_Filter; }
    void SetFilter(std::string_view value) { m_Filter = value; }
    bool Recursive() const { return m_Recursive; }
    void SetRecursive(bool value) { m_Recursive = value; }
    bool AddFileNameColumn() const { return m_AddFileNameColumn; }
    void SetAddFileNameColumn(bool value) { m_AddFileNameColumn = value; }
    bool WithoutFileExt() const { return m_WithoutFileExt; }
    void SetWithoutFileExt(bool value) { m_WithoutFileExt = value; }
    bool MoveFiles() const { return m_MoveFiles; }
    void SetMoveFiles(bool value) { m_MoveFiles = value; }
    const std::string& MoveToFolder() const { return m_MoveToFolder; }
    void SetMoveToFolder(std::string_view value) { m_MoveToFolder = value; }
    const std::vector<std::string>& RelativeNames() const { return m_RelativeNames; }
    const TFolderScanner& Scanner() const { return *m_Scanner; }
    // Why the last scan found no files in a folder that could not be read; empty otherwise.
    const std::string& ScanError() const { return m_Scanner->ErrorText(); }

private:
    std::string m_DataFolder;
    std::string m_Filter;
    bool m_Recursive = false;
    bool m_AddFileNameColumn = false;
    bool m_WithoutFileExt = false;
    bool m_MoveFiles = false;
    std::string m_MoveToFolder;
    std::vector<std::string> m_RelativeNames;
    std::unique_ptr<TFolderScanner> m_Scanner;
};

}  // namespace ostrella
