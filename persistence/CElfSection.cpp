/*
 * Copies the bytes of a named section out of an ELF file. Read checks the identification bytes and
 * picks the 32- or 64-bit header types for ReadSection. ReadSection then reads the section header
 * table, then the section-name table, then the first section of that name. Every read goes through
 * File::ReadAt, which refuses ranges past the file's end, so bad offsets in the headers just give
 * false.
 */
#include "CElfSection.h"

#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class File {
public:
    explicit File(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        struct stat info {};
        // Only a regular file gets a size; otherwise m_size stays 0 and every nonempty read fails.
        if (m_fd >= 0 && ::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode))
            m_size = static_cast<std::uint64_t>(info.st_size);
    }
    ~File()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Reads exactly size bytes at offset, inside the file's bounds.
    bool ReadAt(std::uint64_t offset, void* buffer, std::uint64_t size) const
    {
        // Written as a subtraction so that offset + size cannot overflow.
        if (m_fd < 0 || offset > m_size || size > m_size - offset)
            return false;
        auto* out = static_cast<char*>(buffer);
        std::uint64_t done = 0;
        while (done < size) {
            const ssize_t n = ::pread(m_fd, out + done, size - done, static_cast<off_t>(offset + done));
            // pread may return short counts, hence the loop; 0 means the file ended early and
            // fails the read.
            if (n <= 0)
                return false;
            done += static_cast<std::uint64_t>(n);
        }
        return true;
    }

private:
    int m_fd;
    std::uint64_t m_size = 0;
};

template <typename Ehdr, typename Shdr>
bool ReadSection(const File& file, const std::string& name, std::vector<char>& data, std::size_t maxSize)
{
    Ehdr header{};
    if (!file.ReadAt(0, &header, sizeof header) || header.e_shoff == 0 || header.e_shentsize != sizeof(Shdr))
        return false;

    // Large counts live in the first section header.
    Shdr first{};
    if (!file.ReadAt(header.e_shoff, &first, sizeof first))
        return false;
    // With extended numbering e_shnum is 0 and the count sits in the first header's sh_size;
    // SHN_XINDEX likewise moves the name-table index to sh_link.
    const std::uint64_t count = header.e_shnum != 0 ? header.e_shnum : first.sh_size;
    const std::uint64_t namesIndex = header.e_shstrndx != SHN_XINDEX ? header.e_shstrndx : first.sh_link;
    // The cap bounds the allocation and keeps count * sizeof(Shdr) from overflowing.
    if (count == 0 || count > 0x100000 || namesIndex >= count)
        return false;

    std::vector<Shdr> sections(count);
    if (!file.ReadAt(header.e_shoff, sections.data(), count * sizeof(Shdr)))
        return false;
    const Shdr& names = sections[namesIndex];
    if (names.sh_type == SHT_NOBITS || names.sh_size > (16u << 20))
        return false;
    // The extra zero byte ensures that a name at the table's last offset is still a terminated C
    // string.
    std::vector<char> nameTable(names.sh_size + 1, '\0');
    if (!file.ReadAt(names.sh_offset, nameTable.data(), names.sh_size))
        return false;

    for (const Shdr& section : sections) {
        if (section.sh_name >= names.sh_size || name != &nameTable[section.sh_name])
            continue;
        // Only the first section of that name counts: if it is unfit the result is false, and no
        // later match is tried.
        if (section.sh_type == SHT_NOBITS || section.sh_size == 0 || section.sh_size > maxSize)
            return false;
        data.resize(section.sh_size);
        return file.ReadAt(section.sh_offset, data.data(), section.sh_size);
    }
    return false;
}

}  // namespace

bool CElfSection::Read(const std::string& path, const std::string& name, std::vector<char>& data,
                       std::size_t maxSize)
{
    data.clear();
    const File file(path);
    unsigned char ident[EI_NIDENT]{};
    if (!file.ReadAt(0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return false;
    const unsigned char nativeOrder =
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        ELFDATA2LSB;
#else
        ELFDATA2MSB;
#endif
    // Headers are copied raw into native structs, so another byte order would misread every field.
    if (ident[EI_DATA] != nativeOrder)
        return false;
    bool ok = false;
    if (ident[EI_CLASS] == ELFCLASS64)
        ok = ReadSection<Elf64_Ehdr, Elf64_Shdr>(file, name, data, maxSize);
    else if (ident[EI_CLASS] == ELFCLASS32)
        ok = ReadSection<Elf32_Ehdr, Elf32_Shdr>(file, name, data, maxSize);
    if (!ok)
        data.clear();
    return ok;
}
