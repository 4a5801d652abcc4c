#!/usr/bin/env python3
"""Checks that program images are what the phone's loader can take, and prints their sizes.

The phone loads a position-independent 32-bit ARM ELF image anywhere in memory, applies its
relocations, and calls the entry `main`; it links nothing else. An image passes when:
- it is a little-endian ELF32 ARM executable or shared object whose entry is `main`;
- it names no library to load (no NEEDED entry in its dynamic section);
- it has no undefined symbol, strong or weak: there is nothing to resolve one against;
- its dynamic relocations are all of the types that such a loader applies: R_ARM_RELATIVE (the
  load address added to a word) and R_ARM_ABS32, R_ARM_GLOB_DAT and R_ARM_JUMP_SLOT (the address
  of a symbol of the image itself), or R_ARM_NONE; nothing needs COPY, TLS or IRELATIVE work;
- it has no initialisers or finalisers to run (DT_INIT, DT_FINI and their arrays): the loader
  calls `main` and nothing else, so a static constructor would silently never run.

Usage: check_image.py IMAGE...   Prints one line per image; exits 1 when any image fails.
"""

import struct
import sys

EM_ARM = 40
ET_EXEC, ET_DYN = 2, 3
PT_LOAD, PT_DYNAMIC = 1, 2
SHT_SYMTAB, SHT_NOBITS, SHT_DYNSYM = 2, 8, 11
SHF_WRITE, SHF_ALLOC = 0x1, 0x2
SHN_UNDEF = 0

DT_NULL, DT_NEEDED, DT_PLTRELSZ, DT_STRTAB = 0, 1, 2, 5
DT_RELA, DT_RELASZ, DT_INIT, DT_FINI = 7, 8, 12, 13
DT_REL, DT_RELSZ, DT_RELENT, DT_JMPREL = 17, 18, 19, 23
DT_INIT_ARRAY, DT_FINI_ARRAY, DT_INIT_ARRAYSZ, DT_FINI_ARRAYSZ = 25, 26, 27, 28
DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ = 32, 33

RELOCATION_NAMES = {
    0: "R_ARM_NONE", 2: "R_ARM_ABS32", 17: "R_ARM_TLS_DTPMOD32", 18: "R_ARM_TLS_DTPOFF32",
    19: "R_ARM_TLS_TPOFF32", 20: "R_ARM_COPY", 21: "R_ARM_GLOB_DAT", 22: "R_ARM_JUMP_SLOT",
    23: "R_ARM_RELATIVE", 160: "R_ARM_IRELATIVE",
}
ALLOWED_RELOCATIONS = {0, 2, 21, 22, 23}
MACHINE_NAMES = {3: "i386", 40: "ARM", 62: "x86-64", 183: "AArch64"}


class ImageError(Exception):
    pass


class Image:
    """The parts of an ELF32 little-endian file that the loader looks at."""

    def __init__(self, data):
        self.data = data
        if len(data) < 52 or data[:4] != b"\x7fELF":
            raise ImageError("not an ELF file")
        if data[4] == 2:
            # The host build's images bear the same names as the phone's: say which one this is.
            machine = struct.unpack_from("<H", data, 18)[0] if len(data) >= 20 else 0
            raise ImageError("not an ARM image: a 64-bit ELF file (%s), as the host build makes; "
                             "the phone's images are those of the device build (build-device/bin/)"
                             % MACHINE_NAMES.get(machine, "machine %d" % machine))
        if data[4] != 1:
            raise ImageError("not a 32-bit ELF file (class %d)" % data[4])
        if data[5] != 1:
            raise ImageError("not a little-endian ELF file")
        (self.type, self.machine, _, self.entry, self.phoff, self.shoff, _, _, self.phentsize,
         self.phnum, self.shentsize, self.shnum, _) = self.unpack("<HHIIIIIHHHHHH", 16)
        self.segments = [self.unpack("<IIIIIIII", self.phoff + i * self.phentsize)
                         for i in range(self.phnum)]
        self.sections = [self.unpack("<IIIIIIIIII", self.shoff + i * self.shentsize)
                         for i in range(self.shnum)] if self.shoff else []

    def unpack(self, layout, offset):
        size = struct.calcsize(layout)
        if offset < 0 or offset + size > len(self.data):
            raise ImageError("truncated: a record at offset %d runs past the end" % offset)
        return struct.unpack_from(layout, self.data, offset)

    def offset_of(self, address):
        """The file offset of a loaded address, through the segment that holds it."""
        for kind, offset, vaddr, _, filesz, _, _, _ in self.segments:
            if kind == PT_LOAD and vaddr <= address < vaddr + filesz:
                return offset + address - vaddr
        raise ImageError("address 0x%x is in no loaded part of the file" % address)

    def string(self, offset):
        end = self.data.find(b"\0", offset)
        if end < 0:
            raise ImageError("unterminated name at offset %d" % offset)
        return self.data[offset:end].decode("latin-1")

    def dynamic(self):
        """The dynamic section's (tag, value) pairs, as the loader finds them."""
        entries = []
        for kind, offset, _, _, filesz, _, _, _ in self.segments:
            if kind != PT_DYNAMIC:
                continue
            for position in range(offset, offset + filesz - 7, 8):
                tag, value = self.unpack("<iI", position)
                if tag == DT_NULL:
                    break
                entries.append((tag, value))
        return entries

    def symbols(self):
        """(name, value, binding, section index) of every symbol in the symbol tables."""
        found = []
        for _, kind, _, _, offset, size, link, _, _, entsize in self.sections:
            if kind not in (SHT_SYMTAB, SHT_DYNSYM) or entsize == 0:
                continue
            names = self.sections[link][4]
            for position in range(offset + entsize, offset + size, entsize):  # entry 0 is null
                name, value, _, info, _, index = self.unpack("<IIIBBH", position)
                found.append((self.string(names + name), value, info >> 4, index))
        return found

    def sizes(self):
        """text, data and bss as the binutils' `size` counts them."""
        text = data = bss = 0
        for _, kind, flags, _, _, size, _, _, _, _ in self.sections:
            if not flags & SHF_ALLOC:
                continue
            if kind == SHT_NOBITS:
                bss += size
            elif flags & SHF_WRITE:
                data += size
            else:
                text += size
        return text, data, bss


def check(data):
    """(problems, summary) of one image."""
    try:
        image = Image(data)
    except ImageError as error:
        return [str(error)], ""
    problems = []
    if image.machine != EM_ARM:
        problems.append("not an ARM image (%s)" % MACHINE_NAMES.get(image.machine,
                                                                   "machine %d" % image.machine))
    if image.type not in (ET_EXEC, ET_DYN):
        problems.append("neither an executable nor a shared object (type %d)" % image.type)
    try:
        symbols = image.symbols()
        dynamic = image.dynamic()
        tags = dict(dynamic)
        if not image.sections:
            problems.append("no section headers: the symbols cannot be checked")

        mains = {value for name, value, _, index in symbols if name == "main" and index != SHN_UNDEF}
        if not mains:
            problems.append("no symbol main")
        elif image.entry not in mains:
            problems.append("the entry 0x%x is not main (0x%x)" % (image.entry, min(mains)))

        for tag, value in dynamic:
            if tag == DT_NEEDED:
                name = (image.string(image.offset_of(tags[DT_STRTAB]) + value)
                        if DT_STRTAB in tags else "(unnamed)")
                problems.append("needs a library: %s" % name)

        undefined = sorted({name for name, _, _, index in symbols if index == SHN_UNDEF and name})
        if undefined:
            problems.append("undefined symbols: %s" % " ".join(undefined))

        counts = {}
        if DT_RELA in tags or DT_RELASZ in tags:
            problems.append("RELA relocations, which ARM images do not use")
        tables = []
        if DT_REL in tags:
            tables.append((tags[DT_REL], tags.get(DT_RELSZ, 0)))
        if DT_JMPREL in tags:
            tables.append((tags[DT_JMPREL], tags.get(DT_PLTRELSZ, 0)))
        entry_size = tags.get(DT_RELENT, 8) or 8
        for address, size in tables:
            start = image.offset_of(address) if size else 0
            for position in range(start, start + size, entry_size):
                _, info = image.unpack("<II", position)
                counts[info & 0xFF] = counts.get(info & 0xFF, 0) + 1
        for kind in sorted(counts):
            if kind not in ALLOWED_RELOCATIONS:
                problems.append("%d relocation(s) of type %s, which the loader does not apply"
                                % (counts[kind], RELOCATION_NAMES.get(kind, str(kind))))

        for tag, size_tag, what in ((DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ, "pre-initialisers"),
                                    (DT_INIT_ARRAY, DT_INIT_ARRAYSZ, "initialisers"),
                                    (DT_FINI_ARRAY, DT_FINI_ARRAYSZ, "finalisers")):
            if tags.get(size_tag, 0) > 0:
                problems.append("%d %s (static constructors or destructors), which the loader "
                                "never runs" % (tags[size_tag] // 4, what))
        for tag, what in ((DT_INIT, "an init function"), (DT_FINI, "a fini function")):
            if tag in tags:
                problems.append("%s, which the loader never runs" % what)
    except ImageError as error:
        problems.append(str(error))
        return problems, ""

    kind = "shared object" if image.type == ET_DYN else "executable"
    relocations = ", ".join("%s %d" % (RELOCATION_NAMES.get(k, str(k)), n)
                            for k, n in sorted(counts.items())) or "none"
    text, data_size, bss = image.sizes()
    summary = ("ELF32 ARM %s, entry main at 0x%x, imports nothing; relocations: %s; "
               "text %d, data %d, bss %d bytes" % (kind, image.entry, relocations, text, data_size, bss))
    return problems, summary


def main(paths):
    if not paths:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    failed = False
    for path in paths:
        try:
            with open(path, "rb") as image:
                data = image.read()
        except OSError as error:
            problems, summary = ["cannot be read: %s" % error.strerror], ""
        else:
            problems, summary = check(data)
        if problems:
            failed = True
            for problem in problems:
                print("%s: FAILED: %s" % (path, problem), file=sys.stderr)
        else:
            print("%s: %s" % (path, summary))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
