#!/usr/bin/env python3
"""Checks the macOS plugin bundle the way a Mac would see it, without a Mac.

    check-bundle.py BUNDLE --libsystem-stub FILE [--forbid PATH]...

Reads the bundle's Info.plist and each slice of its universal Mach-O file and prints one line
per check ("ok NAME" or "FAIL NAME: why"); the exit status is 1 when any check fails. A check
that cannot read what it needs fails too. Standard library only.
"""

import argparse
import hashlib
import os
import plistlib
import re
import struct
import sys

NAME = "QelPapertwine"
IDENTIFIER = "com.qelfx." + NAME
EXPORTS = {"_plugMain", "_SetLogCallback"}
DYLIBS = ["/usr/lib/libSystem.B.dylib"]
MIN_MACOS = (11, 0)  # the newest minimum the bundle may ask for
ARCHITECTURES = {0x01000007: "x86_64", 0x0100000C: "arm64"}

FAT_MAGIC = 0xCAFEBABE
MH_MAGIC_64 = 0xFEEDFACF
MH_BUNDLE = 8
MH_TWOLEVEL = 0x80

LC_SEGMENT_64 = 0x19
LC_LOAD_DYLIB = 0x0C
LC_UUID = 0x1B
LC_CODE_SIGNATURE = 0x1D
LC_LAZY_LOAD_DYLIB = 0x20
LC_VERSION_MIN_MACOSX = 0x24
LC_BUILD_VERSION = 0x32
LC_LOAD_WEAK_DYLIB = 0x80000018
LC_RPATH = 0x8000001C
LC_REEXPORT_DYLIB = 0x8000001F
LC_DYLD_INFO_ONLY = 0x80000022
LC_LOAD_UPWARD_DYLIB = 0x80000023
LC_DYLD_EXPORTS_TRIE = 0x80000033
LC_DYLD_CHAINED_FIXUPS = 0x80000034
DYLIB_COMMANDS = (LC_LOAD_DYLIB, LC_LOAD_WEAK_DYLIB, LC_REEXPORT_DYLIB, LC_LAZY_LOAD_DYLIB, LC_LOAD_UPWARD_DYLIB)
PLATFORM_MACOS = 1


class Problem(Exception):
    """What makes a check fail."""


def uleb(data, at):
    value = shift = 0
    while True:
        if at >= len(data):
            raise Problem("a number runs past its table")
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def cstring(data, at):
    end = data.find(b"\0", at)
    if end < 0:
        raise Problem("a name runs past its table")
    return data[at:end].decode("utf-8", "replace"), end + 1


def version(encoded):
    return (encoded >> 16, (encoded >> 8) & 0xFF)


def version_text(pair):
    return "%d.%d" % pair


class Slice:
    """One architecture's Mach-O image: its bytes and load commands."""

    def __init__(self, data, expected_arch):
        self.data = data
        if len(data) < 32:
            raise Problem("too short for a Mach-O header")
        magic, cputype, _, self.filetype, ncmds, _, self.flags, _ = struct.unpack_from("<8I", data, 0)
        if magic != MH_MAGIC_64:
            raise Problem("not a 64-bit Mach-O image (magic %#x)" % magic)
        self.arch = ARCHITECTURES.get(cputype, "cpu %#x" % cputype)
        if self.arch != expected_arch:
            raise Problem("the fat header says %s, the image says %s" % (expected_arch, self.arch))
        self.commands = []  # (cmd, offset of the command, its bytes)
        at = 32
        for _ in range(ncmds):
            cmd, size = struct.unpack_from("<2I", data, at)
            if size < 8 or at + size > len(data):
                raise Problem("a load command runs past the header")
            self.commands.append((cmd, at, data[at:at + size]))
            at += size

    def command(self, cmd):
        found = [body for c, _, body in self.commands if c == cmd]
        return found[0] if found else None

    def dylibs(self):
        names = []
        for cmd, _, body in self.commands:
            if cmd in DYLIB_COMMANDS:
                offset = struct.unpack_from("<I", body, 8)[0]
                names.append(cstring(body, offset)[0])
        return names

    def exports(self):
        trie = self.command(LC_DYLD_EXPORTS_TRIE)
        if trie is not None:
            offset, size = struct.unpack_from("<2I", trie, 8)
        else:
            info = self.command(LC_DYLD_INFO_ONLY)
            if info is None:
                raise Problem("no export information")
            offset, size = struct.unpack_from("<2I", info, 40)
        return export_names(self.data[offset:offset + size])

    def binds(self):
        """Every symbol bound at load or lazily: (name, library ordinal, offset of the opcode that
        set the ordinal, in the slice)."""
        if self.command(LC_DYLD_CHAINED_FIXUPS) is not None:
            raise Problem("imports as chained fixups, which this checker does not read")
        info = self.command(LC_DYLD_INFO_ONLY)
        if info is None:
            raise Problem("no dyld information")
        _, _, bind_off, bind_size, _, _, lazy_off, lazy_size = struct.unpack_from("<8I", info, 8)
        return bind_records(self.data, bind_off, bind_size) + bind_records(self.data, lazy_off, lazy_size)


def export_names(trie):
    names = set()
    pending = [(0, "")]
    seen = set()
    while pending:
        node, prefix = pending.pop()
        if node in seen or node >= len(trie):
            raise Problem("the export table is damaged")
        seen.add(node)
        terminal, at = uleb(trie, node)
        if terminal:
            names.add(prefix)
        at += terminal
        if at >= len(trie):
            raise Problem("the export table is damaged")
        children = trie[at]
        at += 1
        for _ in range(children):
            label, at = cstring(trie, at)
            child, at = uleb(trie, at)
            pending.append((child, prefix + label))
    return names


def bind_records(data, start, size):
    records = []
    stream = data[start:start + size]
    ordinal = ordinal_at = 0
    name = None
    at = 0
    while at < len(stream):
        here = at
        opcode, immediate = stream[at] & 0xF0, stream[at] & 0x0F
        at += 1
        if opcode == 0x00:  # DONE: ends one lazy entry, or the stream
            continue
        if opcode == 0x10:  # SET_DYLIB_ORDINAL_IMM
            ordinal, ordinal_at = immediate, start + here
        elif opcode == 0x20:  # SET_DYLIB_ORDINAL_ULEB
            ordinal, at = uleb(stream, at)
            ordinal_at = start + here
        elif opcode == 0x30:  # SET_DYLIB_SPECIAL_IMM: 0 self, -1 main executable, -2 flat lookup
            ordinal, ordinal_at = (immediate - 16 if immediate else 0), start + here
        elif opcode == 0x40:  # SET_SYMBOL_TRAILING_FLAGS_IMM
            name, at = cstring(stream, at)
        elif opcode in (0x50, 0x90, 0xB0):  # SET_TYPE_IMM, DO_BIND, DO_BIND_ADD_ADDR_IMM_SCALED
            pass
        elif opcode in (0x60, 0x70, 0x80, 0xA0):  # ADDEND_SLEB, SEGMENT_AND_OFFSET, ADD_ADDR, DO_BIND_ADD_ADDR
            _, at = uleb(stream, at)
        elif opcode == 0xC0:  # DO_BIND_ULEB_TIMES_SKIPPING_ULEB
            _, at = uleb(stream, at)
            _, at = uleb(stream, at)
        else:
            raise Problem("bind opcode %#x, which this checker does not read" % opcode)
        if opcode in (0x90, 0xA0, 0xB0, 0xC0):
            if name is None:
                raise Problem("a bind without a symbol")
            records.append((name, ordinal, ordinal_at))
    return records


def read_slices(executable):
    """The slices of a universal file, by architecture name, in file order."""
    with open(executable, "rb") as file:
        data = file.read()
    if len(data) < 8 or struct.unpack_from(">I", data, 0)[0] != FAT_MAGIC:
        raise Problem("not a universal (fat) Mach-O file")
    count = struct.unpack_from(">I", data, 4)[0]
    slices = {}
    for i in range(count):
        cputype, _, offset, size, _ = struct.unpack_from(">5I", data, 8 + 20 * i)
        arch = ARCHITECTURES.get(cputype, "cpu %#x" % cputype)
        if offset + size > len(data):
            raise Problem("the %s slice runs past the file" % arch)
        slices[arch] = (offset, data[offset:offset + size])
    return slices


def libsystem_symbols(stub, arch):
    """The symbols libSystem's text stub (.tbd) exports for `arch`, its re-exported libraries'
    included (they are documents of the same file)."""
    with open(stub, encoding="utf-8") as file:
        text = file.read()
    target = arch + "-macos"
    symbols = set()
    for section in re.finditer(r"^(?:re)?exports:[ \t]*\n(.*?)(?=^\S|\Z)", text, re.M | re.S):
        for group in re.split(r"^\s*-\s+targets:", section.group(1), flags=re.M)[1:]:
            targets = re.match(r"\s*\[(.*?)\]", group, re.S)
            if not targets or target not in [t.strip() for t in targets.group(1).split(",")]:
                continue
            for names in re.finditer(r"(?:^|\s)(?:symbols|weak-symbols|thread-locals):\s*\[(.*?)\]", group, re.S):
                symbols.update(n.strip().strip("'\"") for n in names.group(1).split(",") if n.strip())
    return symbols


def code_signature_problem(image):
    """Recomputes the page hashes of the slice's signature; None when they match."""
    signature = image.command(LC_CODE_SIGNATURE)
    if signature is None:
        return "no code signature"
    offset, size = struct.unpack_from("<2I", signature, 8)
    blob = image.data[offset:offset + size]
    if len(blob) < 12 or struct.unpack_from(">I", blob, 0)[0] != 0xFADE0CC0:
        return "the signature is not a code signing super blob"
    count = struct.unpack_from(">I", blob, 8)[0]
    directory = None
    for i in range(count):
        kind, at = struct.unpack_from(">2I", blob, 12 + 8 * i)
        if kind == 0:
            directory = blob[at:]
    if directory is None or struct.unpack_from(">I", directory, 0)[0] != 0xFADE0C02:
        return "no code directory"
    (_, _, _, flags, hash_offset, _, _, slots, code_limit) = struct.unpack_from(">9I", directory, 0)
    hash_size, hash_type, _, page_shift = struct.unpack_from(">4B", directory, 36)
    if hash_type != 2 or hash_size != 32:
        return "hashes of type %d, %d bytes (SHA-256 expected)" % (hash_type, hash_size)
    if not flags & 0x2:
        return "not an ad-hoc signature (flags %#x)" % flags
    if code_limit != offset:
        return "the signature covers %d bytes, the image before it is %d" % (code_limit, offset)
    page = 1 << page_shift
    if slots != (code_limit + page - 1) // page:
        return "%d page hashes for %d bytes" % (slots, code_limit)
    for i in range(slots):
        expected = directory[hash_offset + 32 * i:hash_offset + 32 * (i + 1)]
        actual = hashlib.sha256(image.data[i * page:min((i + 1) * page, code_limit)]).digest()
        if actual != expected:
            return "page %d (bytes %d to %d) does not match its hash" % (i, i * page, min((i + 1) * page, code_limit))
    return None


def run_checks(bundle, stub, forbidden):
    """Every check's result, in order: a list of (name, None or the problem)."""
    results = []
    bundle = os.path.abspath(bundle)
    name = os.path.basename(bundle.rstrip("/"))
    name = name[:-len(".bundle")] if name.endswith(".bundle") else name
    plist_path = os.path.join(bundle, "Contents", "Info.plist")
    executable = os.path.join(bundle, "Contents", "MacOS", name)
    state = {}

    def check(title, function):
        try:
            problem = function()
        except Problem as error:
            problem = str(error)
        except (OSError, ValueError, struct.error, plistlib.InvalidFileException) as error:
            problem = "%s: %s" % (type(error).__name__, error)
        results.append((title, problem))

    def layout():
        if not os.path.basename(bundle).endswith(".bundle"):
            return "the folder is not named NAME.bundle"
        if name != NAME:
            return "the bundle is named %s, not %s" % (name, NAME)
        missing = [p for p in (plist_path, executable) if not os.path.isfile(p)]
        if missing:
            return "missing " + ", ".join(os.path.relpath(p, bundle) for p in missing)
        return None

    def info_plist():
        with open(plist_path, "rb") as file:
            info = plistlib.load(file)
        expected = {
            "CFBundleExecutable": name,
            "CFBundleIdentifier": IDENTIFIER,
            "CFBundlePackageType": "BNDL",
            "CFBundleInfoDictionaryVersion": "6.0",
            "CFBundleShortVersionString": "1.0",
            "CFBundleVersion": "1.0",
        }
        wrong = ["%s is %r, not %r" % (k, info.get(k), v) for k, v in expected.items() if info.get(k) != v]
        if "MacOSX" not in info.get("CFBundleSupportedPlatforms", []):
            wrong.append("CFBundleSupportedPlatforms lacks MacOSX")
        minimum = info.get("LSMinimumSystemVersion", "")
        if not re.fullmatch(r"\d+\.\d+(\.\d+)?", str(minimum)):
            wrong.append("LSMinimumSystemVersion is %r" % minimum)
        else:
            stated = tuple(int(p) for p in minimum.split(".")[:2])
            if stated > MIN_MACOS:
                wrong.append("LSMinimumSystemVersion %s is above %s" % (minimum, version_text(MIN_MACOS)))
            needed = max((m for m in state.get("minimums", {}).values()), default=(0, 0))
            if stated < needed:
                wrong.append("LSMinimumSystemVersion %s is below what a slice needs (%s)" % (minimum, version_text(needed)))
        return "; ".join(wrong) or None

    def slices():
        found = read_slices(executable)
        state["images"] = {arch: Slice(data, arch) for arch, (_, data) in found.items()}
        if sorted(found) != ["arm64", "x86_64"]:
            return "slices %s, not arm64 and x86_64" % ", ".join(found)
        return None

    def each_slice(test):
        def run():
            images = state.get("images")
            if not images:
                raise Problem("no slices to check")
            wrong = []
            for arch, image in sorted(images.items()):
                try:
                    problem = test(image)
                except Problem as error:
                    problem = str(error)
                if problem:
                    wrong.append("%s: %s" % (arch, problem))
            return "; ".join(wrong) or None
        return run

    def file_type(image):
        return None if image.filetype == MH_BUNDLE else "file type %d, not MH_BUNDLE" % image.filetype

    def exports(image):
        names = image.exports()
        return None if names == EXPORTS else "exports %s" % ", ".join(sorted(names))

    def dylibs(image):
        names = image.dylibs()
        return None if names == DYLIBS else "depends on %s" % ", ".join(names or ["nothing"])

    def rpath(image):
        return "has an LC_RPATH" if image.command(LC_RPATH) is not None else None

    def minimum_os(image):
        build = image.command(LC_BUILD_VERSION)
        if build is None:
            return "no LC_BUILD_VERSION"
        if image.command(LC_VERSION_MIN_MACOSX) is not None:
            return "an LC_VERSION_MIN_MACOSX beside LC_BUILD_VERSION"
        platform, minos = struct.unpack_from("<2I", build, 8)
        if platform != PLATFORM_MACOS:
            return "built for platform %d, not macOS" % platform
        state.setdefault("minimums", {})[image.arch] = version(minos)
        if version(minos) > MIN_MACOS:
            return "needs macOS %s" % version_text(version(minos))
        return None

    def imports(image):
        if not image.flags & MH_TWOLEVEL:
            return "a flat namespace image: every import is looked up by flat lookup"
        exported = libsystem_symbols(stub, image.arch)
        if not exported:
            return "libSystem's stub has no symbols for %s" % image.arch
        wrong = set()
        for symbol, ordinal, _ in image.binds():
            if ordinal != 1:
                wrong.add("%s from library %d" % (symbol, ordinal))
            elif symbol not in exported:
                wrong.add("%s, not in libSystem" % symbol)
        return ", ".join(sorted(wrong)) or None

    def build_paths():
        files = [executable, plist_path]
        wrong = []
        for path in files:
            with open(path, "rb") as file:
                data = file.read()
            for folder in forbidden:
                if folder and folder.encode() in data:
                    wrong.append("%s holds %s" % (os.path.relpath(path, bundle), folder))
        return "; ".join(wrong) or None

    def code_signature():
        images = state.get("images", {})
        if "arm64" not in images:
            raise Problem("no arm64 slice")
        return code_signature_problem(images["arm64"])

    check("layout", layout)
    check("slices", slices)
    check("file-type", each_slice(file_type))
    check("exports", each_slice(exports))
    check("dylibs", each_slice(dylibs))
    check("no-rpath", each_slice(rpath))
    check("minimum-os", each_slice(minimum_os))
    check("info-plist", info_plist)
    check("imports", each_slice(imports))
    check("build-paths", build_paths)
    check("code-signature", code_signature)
    return results


def main():
    parser = argparse.ArgumentParser(description="Checks the macOS plugin bundle without a Mac.")
    parser.add_argument("bundle")
    parser.add_argument("--libsystem-stub", required=True, help="libSystem's .tbd the bundle was linked against")
    parser.add_argument("--forbid", action="append", default=[], help="a path that must not appear inside")
    arguments = parser.parse_args()
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    # The root folder itself would match every path; a HOME of "/" is no build path.
    candidates = arguments.forbid + [root, os.path.dirname(os.path.abspath(arguments.bundle))]
    forbidden = [folder.rstrip("/") for folder in candidates if folder.strip("/")]
    failed = 0
    for title, problem in run_checks(arguments.bundle, arguments.libsystem_stub, forbidden):
        if problem:
            failed += 1
            print("FAIL %s: %s" % (title, problem))
        else:
            print("ok   %s" % title)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
