#include "ElfRunPath.h"

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

namespace tool {
namespace {

using Bytes = std::vector<char>;

template <typename Record>
std::optional<Record> recordAt(const Bytes& bytes, std::uint64_t offset) {
    Record record{};
    if (offset > bytes.size() || bytes.size() - offset < sizeof record) {
        return std::nullopt;
    }
    std::memcpy(&record, bytes.data() + offset, sizeof record);
    return record;
}

// The run path's text, or nullopt.
std::optional<std::string> runPathText(const Bytes& bytes) {
    const std::optional<ElfW(Ehdr)> header = recordAt<ElfW(Ehdr)>(bytes, 0);
    const unsigned char wordClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != wordClass ||
        header->e_phentsize != sizeof(ElfW(Phdr))) {
        return std::nullopt;
    }
    std::vector<ElfW(Phdr)> segments;
    for (unsigned int i = 0; i < header->e_phnum; ++i) {
        const auto segment = recordAt<ElfW(Phdr)>(bytes, header->e_phoff + std::uint64_t{i} * sizeof(ElfW(Phdr)));
        if (!segment) {
            return std::nullopt;
        }
        segments.push_back(*segment);
    }
    // Where in the file an address of the loaded image lies.
    const auto fileOffset = [&](std::uint64_t address) -> std::optional<std::uint64_t> {
        for (const ElfW(Phdr)& segment : segments) {
            if (segment.p_type == PT_LOAD && address >= segment.p_vaddr && address - segment.p_vaddr < segment.p_filesz) {
                return segment.p_offset + (address - segment.p_vaddr);
            }
        }
        return std::nullopt;
    };
    for (const ElfW(Phdr)& segment : segments) {
        if (segment.p_type != PT_DYNAMIC) {
            continue;
        }
        std::optional<std::uint64_t> strings;
        std::optional<std::uint64_t> runPath;
        std::optional<std::uint64_t> oldRunPath;
        for (std::uint64_t at = 0; at + sizeof(ElfW(Dyn)) <= segment.p_filesz; at += sizeof(ElfW(Dyn))) {
            const std::optional<ElfW(Dyn)> entry = recordAt<ElfW(Dyn)>(bytes, segment.p_offset + at);
            if (!entry || entry->d_tag == DT_NULL) {
                break;
            }
            if (entry->d_tag == DT_STRTAB) {
                strings = fileOffset(entry->d_un.d_ptr);
            } else if (entry->d_tag == DT_RUNPATH) {
                runPath = entry->d_un.d_val;
            } else if (entry->d_tag == DT_RPATH) {
                oldRunPath = entry->d_un.d_val;
            }
        }
        const std::optional<std::uint64_t> chosen = runPath ? runPath : oldRunPath;
        if (!strings || !chosen || *strings + *chosen >= bytes.size()) {
            return std::nullopt;
        }
        const char* start = bytes.data() + *strings + *chosen;
        const void* end = std::memchr(start, '\0', bytes.size() - (*strings + *chosen));
        return end == nullptr ? std::nullopt : std::optional<std::string>(std::string(start, static_cast<const char*>(end)));
    }
    return std::nullopt;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

}  // namespace

std::vector<std::string> runPathFolders(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::optional<std::string> text = runPathText(bytes);
    std::vector<std::string> folders;
    if (!text) {
        return folders;
    }
    char buffer[PATH_MAX];
    const std::string resolved = realpath(path.c_str(), buffer) != nullptr ? buffer : path;
    const std::size_t slash = resolved.find_last_of('/');
    const std::string origin = slash == std::string::npos ? "." : slash == 0 ? "/" : resolved.substr(0, slash);
    std::size_t begin = 0;
    while (begin <= text->size()) {
        const std::size_t end = std::min(text->find(':', begin), text->size());
        std::string folder = text->substr(begin, end - begin);
        replaceAll(folder, "${ORIGIN}", origin);
        replaceAll(folder, "$ORIGIN", origin);
        if (!folder.empty()) {
            folders.push_back(folder);
        }
        begin = end + 1;
    }
    return folders;
}

}  // namespace tool
