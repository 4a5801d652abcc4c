/*
 * Turns the bytes of a 32-bit ARM ELF file into relocated memory with an entry address and a
 * symbol list. The loader checks the headers against the file, maps one block, copies the segments
 * in, and then reads the dynamic section and relocations from that copy. The section headers come
 * last and are read from the file bytes, for function names and `main`. Past the mapping, `span`
 * bounds what is read as image offsets and `base` turns such offsets into addresses. On success
 * the caller owns the block.
 */
#include "phone/cpu/arm_image.h"

#include <elf.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>

namespace phone {

namespace {

constexpr uintptr_t kPage = 4096;

// Reads a record of the file, or fails when it would run past its end.
template <typename T> bool Read(const std::vector<char> &bytes, size_t offset, T &out) {
    // Subtracting only after the first check keeps the sum of offset and size from overflowing.
    // With 100 bytes and offset 60, 40 remain, so a 52-byte ELF header fails.
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T))
        return false;
    // Copied rather than cast, because a record may lie at an offset that does not suit its
    // alignment.
    std::memcpy(&out, bytes.data() + offset, sizeof(T));
    return true;
}

// One table of REL entries: its offset in the image and its length in bytes. A table the image
// does not name keeps size 0, and the loop that applies it does nothing.
struct Relocations {
    uint32_t table = 0;
    uint32_t size = 0;
};

} // namespace

// Checks only the magic, the class and the machine. Byte order and file type are left to
// LoadArmImage, so true here does not mean that the image will load.
bool IsArmImage(const std::vector<char> &bytes) {
    Elf32_Ehdr header;
    return Read(bytes, 0, header) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
           header.e_ident[EI_CLASS] == ELFCLASS32 && header.e_machine == EM_ARM;
}

bool LoadArmImage(const std::vector<char> &bytes, const std::string &path, LoadedArmImage &loaded,
                  std::string &error) {
    Elf32_Ehdr header;
    if (!IsArmImage(bytes) || !Read(bytes, 0, header) || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        (header.e_type != ET_DYN && header.e_type != ET_EXEC)) {
        error = path + " is not a little-endian ARM program image";
        return false;
    }
    std::vector<Elf32_Phdr> segments;
    uint32_t span = 0;
    const Elf32_Phdr *dynamic = nullptr;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf32_Phdr segment;
        if (!Read(bytes, header.e_phoff + size_t{i} * header.e_phentsize, segment)) {
            error = path + " is cut short in its program headers";
            return false;
        }
        segments.push_back(segment);
    }
    // A separate pass, because `dynamic` points into the vector: a push_back after taking that
    // pointer could move the elements.
    for (const Elf32_Phdr &segment : segments) {
        if (segment.p_type == PT_DYNAMIC)
            dynamic = &segment;
        if (segment.p_type != PT_LOAD)
            continue;
        // The two limits also keep the sum below in 32 bits: at most 0x10000000 + 0x10000000 =
        // 0x20000000.
        if (segment.p_filesz > segment.p_memsz || segment.p_offset > bytes.size() ||
            bytes.size() - segment.p_offset < segment.p_filesz || segment.p_vaddr > 0x10000000u ||
            segment.p_memsz > 0x10000000u) {
            error = path + " has a segment outside its file or its address range";
            return false;
        }
        span = std::max(span, segment.p_vaddr + segment.p_memsz);
    }
    if (span == 0) {
        error = path + " has nothing to load";
        return false;
    }
    // Rounded up to whole pages: a span of 0x1234 gives 0x2000.
    size_t size = (span + kPage - 1) & ~(kPage - 1);
    // Fresh anonymous memory is zero: the bss is cleared with it.
    void *memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        error = "no memory to load " + path;
        return false;
    }
    // `base` corresponds to address 0 of the image, not to its lowest segment, so p_vaddr serves
    // directly as an offset. ET_EXEC images are moved in the same way.
    auto base = reinterpret_cast<uintptr_t>(memory);
    auto *image = static_cast<uint8_t *>(memory);
    for (const Elf32_Phdr &segment : segments)
        if (segment.p_type == PT_LOAD)
            std::memcpy(image + segment.p_vaddr, bytes.data() + segment.p_offset, segment.p_filesz);

    // From here on, every failure must go through this, or the mapping leaks. `loaded` is filled
    // in only after the last check, so a failed load leaves it as it was.
    auto fail = [&](const std::string &reason) {
        munmap(memory, size);
        error = path + ": " + reason;
        return false;
    };
    // What the dynamic section names: the symbols and the relocation tables.
    uint32_t symbols = 0;
    // Index 0 is the general table, index 1 the one for PLT slots. Tags may come in any order, so
    // the loop only collects them and nothing is applied until it ends.
    Relocations relocations[2];
    if (dynamic != nullptr) {
        for (uint32_t at = dynamic->p_vaddr; at + sizeof(Elf32_Dyn) <= span;
             at += sizeof(Elf32_Dyn)) {
            Elf32_Dyn entry;
            std::memcpy(&entry, image + at, sizeof entry);
            if (entry.d_tag == DT_NULL)
                break;
            switch (entry.d_tag) {
            case DT_SYMTAB:
                symbols = entry.d_un.d_ptr;
                break;
            case DT_REL:
                relocations[0].table = entry.d_un.d_ptr;
                break;
            case DT_RELSZ:
                relocations[0].size = entry.d_un.d_val;
                break;
            case DT_JMPREL:
                relocations[1].table = entry.d_un.d_ptr;
                break;
            case DT_PLTRELSZ:
                relocations[1].size = entry.d_un.d_val;
                break;
            case DT_NEEDED:
                return fail("it needs a library, and the phone links none");
            case DT_RELA:
                return fail("it has relocations with addends, which the phone does not apply");
            case DT_INIT:
            case DT_INIT_ARRAY:
            case DT_PREINIT_ARRAY:
                return fail("it has initialisers, and the phone calls main only");
            default:
                break;
            }
        }
    }
    // Gives the loaded address of a symbol by its index, or false when there is no symbol table,
    // the entry lies past the span or the symbol is undefined. Bit 0 of a Thumb function's value
    // is kept, so a pointer made from it still selects Thumb state.
    auto symbol_value = [&](uint32_t index, uint32_t &value) {
        Elf32_Sym symbol;
        uint32_t at = symbols + index * sizeof(Elf32_Sym);
        if (symbols == 0 || at + sizeof symbol > span)
            return false;
        std::memcpy(&symbol, image + at, sizeof symbol);
        if (symbol.st_shndx == SHN_UNDEF)
            return false;
        value = static_cast<uint32_t>(base) + symbol.st_value;
        return true;
    };
    for (const Relocations &table : relocations) {
        for (uint32_t at = table.table; at < table.table + table.size; at += sizeof(Elf32_Rel)) {
            if (at + sizeof(Elf32_Rel) > span)
                return fail("its relocations run past its end");
            Elf32_Rel relocation;
            std::memcpy(&relocation, image + at, sizeof relocation);
            uint32_t type = ELF32_R_TYPE(relocation.r_info);
            if (type == R_ARM_NONE)
                continue;
            if (relocation.r_offset + 4 > span)
                return fail("a relocation points outside the image");
            uint32_t word;
            std::memcpy(&word, image + relocation.r_offset, 4);
            uint32_t value = 0;
            switch (type) {
            // The word already holds an image address; with base 0x40000000, 0x1234 becomes
            // 0x40001234.
            case R_ARM_RELATIVE:
                word += static_cast<uint32_t>(base);
                break;
            // REL entries carry no addend of their own: it is the word already in place, so the
            // symbol's address is added to it.
            case R_ARM_ABS32:
                if (!symbol_value(ELF32_R_SYM(relocation.r_info), value))
                    return fail("a relocation names a symbol the image does not define");
                word += value;
                break;
            // These slots hold just the symbol's address, so the old word is overwritten.
            case R_ARM_GLOB_DAT:
            case R_ARM_JUMP_SLOT:
                if (!symbol_value(ELF32_R_SYM(relocation.r_info), value))
                    return fail("a relocation names a symbol the image does not define");
                word = value;
                break;
            default:
                return fail("relocation type " + std::to_string(type) +
                            " is not one the phone applies");
            }
            std::memcpy(image + relocation.r_offset, &word, 4);
        }
    }

    // The symbols for fault messages, from the full table when the image keeps it.
    std::vector<GuestSymbol> functions;
    std::vector<Elf32_Shdr> sections;
    // Missing or cut-short section headers are no failure: the sections read so far are used, and
    // without a `main` the header's entry point serves.
    for (unsigned i = 0; header.e_shoff != 0 && i < header.e_shnum; ++i) {
        Elf32_Shdr section;
        if (!Read(bytes, header.e_shoff + size_t{i} * header.e_shentsize, section))
            break;
        sections.push_back(section);
    }
    uint32_t entry = 0;
    for (const Elf32_Shdr &section : sections) {
        if (section.sh_type != SHT_SYMTAB && section.sh_type != SHT_DYNSYM)
            continue;
        if (section.sh_link >= sections.size())
            continue;
        // For a symbol table, sh_link is the index of the section with its names.
        const Elf32_Shdr &names = sections[section.sh_link];
        for (uint32_t at = 0; at + sizeof(Elf32_Sym) <= section.sh_size; at += sizeof(Elf32_Sym)) {
            Elf32_Sym symbol;
            if (!Read(bytes, section.sh_offset + at, symbol) || symbol.st_name >= names.sh_size)
                break;
            if (ELF32_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_shndx == SHN_UNDEF)
                continue;
            size_t name_at = names.sh_offset + symbol.st_name;
            if (name_at >= bytes.size())
                continue;
            // The length is bounded by the end of the file, in case the name has no terminating
            // zero.
            std::string name(bytes.data() + name_at,
                             strnlen(bytes.data() + name_at, bytes.size() - name_at));
            // Thumb functions have their lowest bit set.
            uint32_t address = symbol.st_value & ~1u;
            // Keeps the Thumb bit that `address` drops, since the entry is run while `address` is
            // only for lookup. A `main` in either table counts, and the last one found wins.
            if (name == "main")
                entry = symbol.st_value;
            // Names come from the full table alone, so a function also listed in the dynamic table
            // is not entered twice. Addresses stay relative to the image.
            if (section.sh_type == SHT_SYMTAB)
                functions.push_back(GuestSymbol{address, symbol.st_size, name});
        }
    }
    // Zero means that no `main` was found.
    if (entry == 0)
        entry = header.e_entry;
    if (entry == 0 || entry >= span)
        return fail("it has no entry \"main\"");
    // GuestImage requires its symbols in address order.
    std::sort(functions.begin(), functions.end(),
              [](const GuestSymbol &a, const GuestSymbol &b) { return a.address < b.address; });
    loaded.image.begin = base;
    // The rounded size, not the span, so that FreeArmImage can work out the length of the whole
    // mapping from `end - begin`.
    loaded.image.end = base + size;
    loaded.image.path = path;
    loaded.image.symbols = std::move(functions);
    loaded.image.faulted = false;
    loaded.entry = base + entry;
    return true;
}

void FreeArmImage(const GuestImage &image) {
    munmap(reinterpret_cast<void *>(image.begin), image.end - image.begin);
}

} // namespace phone
