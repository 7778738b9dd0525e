// Test support of the source layer: packed files (compressed streams and archives) written with
// libarchive, so the tests need no packing programs.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ostrella::test {

// "gzip", "bzip2", "xz", "zstd": one compressed stream of the first member's bytes;
// "zip", "7z", "tar.gz": an archive of every member (name, bytes).
inline void WritePacked(const std::filesystem::path& path, const std::string& kind,
                        const std::vector<std::pair<std::string, std::string>>& members) {
    struct archive* a = archive_write_new();
    const bool raw = kind == "gzip" || kind == "bzip2" || kind == "xz" || kind == "zstd";
    if (raw) archive_write_set_format_raw(a);
    if (kind == "zip") archive_write_set_format_zip(a);
    if (kind == "7z") archive_write_set_format_7zip(a);
    if (kind == "tar.gz") archive_write_set_format_pax_restricted(a);
    if (kind == "gzip" || kind == "tar.gz") archive_write_add_filter_gzip(a);
    if (kind == "bzip2") archive_write_add_filter_bzip2(a);
    if (kind == "xz") archive_write_add_filter_xz(a);
    if (kind == "zstd") archive_write_add_filter_zstd(a);
    if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
    for (const auto& [name, bytes] : members) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        if (archive_write_header(a, entry) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
        if (!bytes.empty() && archive_write_data(a, bytes.data(), bytes.size()) < 0) throw std::runtime_error(archive_error_string(a));
        archive_entry_free(entry);
        if (raw) break;
    }
    archive_write_close(a);
    archive_write_free(a);
}

}  // namespace ostrella::test
