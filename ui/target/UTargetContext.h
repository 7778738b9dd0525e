// What the target, summary and run pages need from outside the wizard: the target database (its
// dictionary and logon service) and the hooks other windows connect (the create-table dialog,
// the batch-file creator, the file viewer).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace ostrella {
class TDBDictionary;
class TDBLogon;
class TSourceOptions;
}  // namespace ostrella

namespace ostrella::ui {

// The target database of the wizards. Both pointers are borrowed: the application's destination
// database factory owns them (or a test, which installs its own with SetTargetDatabase).
struct TTargetDatabase {
    TDBDictionary* dictionary = nullptr;
    TDBLogon* logon = nullptr;
};

// The installed target database, else the application's destination factory's, else none.
TTargetDatabase CurrentTargetDatabase();
// Installs a target database (tests, or a window that logs on elsewhere); nothing goes back to
// the application's.
void SetTargetDatabase(std::optional<TTargetDatabase> database);

struct TTargetHooks {
    // "Create New Table": opens the create-table dialog for the schema, proposing a table from
    // the source (may be null); the created table's name, or nothing when none was created.
    std::function<std::optional<std::string>(const std::string& schema, TSourceOptions* source)> CreateTable;
    // "Save && Make Batch File": makes the batch file of the saved session file. The save dialog
    // offers the button only while this is set.
    std::function<void(const std::filesystem::path& sessionFile)> MakeBatchFile;
    // Shows a written SQL script; a plain read-only viewer when not set.
    std::function<void(const std::filesystem::path& file)> ViewFile;
};

// The process-wide hooks (empty until the main window connects them).
TTargetHooks& TargetHooks();

}  // namespace ostrella::ui
