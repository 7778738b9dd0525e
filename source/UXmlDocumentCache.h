// The process-wide cache of parsed XML documents: previewing, sampling and converting the same file
// parse it once while it is unchanged.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "source/UXmlDom.h"

namespace ostrella {

// Documents are keyed by path (compared without regard to case) and checked against the file's
// modification stamp on every request. At most 21 documents are kept: before a new one is added
// while more than 20 are held, the one added first is dropped (first in, first out, whatever its
// last use). Single-threaded, like every user of it.
class TXmlDocCache {
public:
    // The document of a file (loaded, its tree built on first use); the cache owns it (the caller must not keep it past the next
    // request for the same path, which may reload it). A file that fails to load leaves no entry
    // behind and the error (naming the file) reaches the caller.
    static TXmlDocument& GetDocument(const std::filesystem::path& path);
    // The same, shared: the document stays alive for the holder even when the cache drops or
    // reloads it.
    static std::shared_ptr<TXmlDocument> GetShared(const std::filesystem::path& path);

    // Number of cached documents; whether a path is cached; how many files were parsed so far.
    static size_t Count();
    static bool Contains(const std::filesystem::path& path);
    static size_t LoadCount();
    // Drops every document (for tests and for freeing memory).
    static void Clear();

    static constexpr size_t kCapacity = 21;

    // The modification stamp of a file: its last-write time to the clock's resolution, and its
    // size; a fixed text when the time cannot be read.
    static std::string FileStamp(const std::filesystem::path& path);
};

}  // namespace ostrella
