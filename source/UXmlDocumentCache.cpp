/*
 * Keeps parsed documents in one function-local static list, searched linearly by case-folded path,
 * and compares each entry's file stamp on every request. GetShared is the only method that loads.
 * A missing key evicts the oldest entry when 21 are held, then appends a fresh load. A changed
 * stamp reloads the entry in place, and the entry is removed if that load throws. The other
 * methods only read or clear the list.
 */
#include "source/UXmlDocumentCache.h"

#include <memory>
#include <vector>

#include "util/UUnicode.h"

namespace ostrella {

namespace {

struct TEntry {
    std::string key;  // the folded path
    std::string stamp;
    std::shared_ptr<TXmlDocument> document;
};

struct TCacheState {
    // Eviction relies on this order: erasing begin() drops the entry added first, and a reload
    // keeps the entry where it stands.
    std::vector<TEntry> entries;  // in insertion order
    size_t loads = 0;
};

TCacheState& State() {
    static TCacheState state;
    return state;
}

std::string KeyOf(const std::filesystem::path& path) { return FoldCase(path.string()); }

TEntry* Find(const std::string& key) {
    for (TEntry& entry : State().entries)
        if (entry.key == key) return &entry;
    return nullptr;
}

}  // namespace

std::string TXmlDocCache::FileStamp(const std::filesystem::path& path) {
    std::error_code ec;
    auto time = std::filesystem::last_write_time(path, ec);
    if (ec) return "no time";
    uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) size = 0;
    // Example: a 17-byte file gives "<ticks>/17". A failed size read gives "<ticks>/0", so the
    // stamp still changes with the time.
    return std::to_string(time.time_since_epoch().count()) + "/" + std::to_string(size);
}

std::shared_ptr<TXmlDocument> TXmlDocCache::GetShared(const std::filesystem::path& path) {
    TCacheState& state = State();
    std::string key = KeyOf(path);
    std::string stamp = FileStamp(path);
    TEntry* entry = Find(key);
    if (entry == nullptr) {
        // With 21 held, 21 > 20, so the first entry is erased before the push and the list never
        // exceeds 21.
        if (state.entries.size() > kCapacity - 1) state.entries.erase(state.entries.begin());
        ++state.loads;
        std::shared_ptr<TXmlDocument> document = TXmlDocument::LoadFromFile(path);
        state.entries.push_back(TEntry{key, stamp, document});
        return document;
    }
    if (entry->stamp != stamp) {
        // Free the old document before loading the new one: large files must not be held twice (unless
        // a reader still holds the old one).
        entry->document.reset();
        ++state.loads;
        try {
            entry->document = TXmlDocument::LoadFromFile(path);
        } catch (...) {
            // Subtracting data() from the entry pointer gives its index. The stamp is left
            // untouched on failure, and removing the entry sends the next request down the
            // new-entry path.
            state.entries.erase(state.entries.begin() + (entry - state.entries.data()));
            throw;
        }
        entry->stamp = stamp;
    }
    return entry->document;
}

TXmlDocument& TXmlDocCache::GetDocument(const std::filesystem::path& path) { return *GetShared(path); }

size_t TXmlDocCache::Count() { return State().entries.size(); }

bool TXmlDocCache::Contains(const std::filesystem::path& path) { return Find(KeyOf(path)) != nullptr; }

size_t TXmlDocCache::LoadCount() { return State().loads; }

void TXmlDocCache::Clear() { State().entries.clear(); }

}  // namespace ostrella
