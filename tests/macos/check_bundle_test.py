#!/usr/bin/env python3
"""The macOS bundle checker against the built bundle and against copies of it made wrong in
one way each: every check must pass on the first and fail on the copy made for it.

    check_bundle_test.py BUNDLE --libsystem-stub FILE [unittest options]

Ends with the line "macOS bundle checks: N tests passed, F tests failed out of T".
"""

import argparse
import importlib.util
import os
import plistlib
import shutil
import struct
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
_spec = importlib.util.spec_from_file_location("check_bundle", os.path.join(ROOT, "tools", "macos", "check-bundle.py"))
checker = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(checker)

BUNDLE = None
STUB = None
EXECUTABLE = os.path.join("Contents", "MacOS", "QelPapertwine")
PLIST = os.path.join("Contents", "Info.plist")
CPU_TYPES = {"x86_64": 0x01000007, "arm64": 0x0100000C}
# A long text the plugin embeds (its first shader), where a slice can be changed harmlessly.
EMBEDDED_TEXT = b"// Shared vertex stage of every full-screen pass"


# --- ways to make a bundle wrong -------------------------------------------------------------

def edit_plist(change):
    def edit(bundle):
        path = os.path.join(bundle, PLIST)
        with open(path, "rb") as file:
            info = plistlib.load(file)
        change(info)
        with open(path, "wb") as file:
            plistlib.dump(info, file)
    return edit


def edit_slice(arch, change):
    """Changes bytes of one slice in place (its size stays): change(bytearray, Slice)."""
    def edit(bundle):
        path = os.path.join(bundle, EXECUTABLE)
        with open(path, "rb") as file:
            data = bytearray(file.read())
        offset, original = checker.read_slices(path)[arch]
        image = bytearray(original)
        change(image, checker.Slice(bytes(original), arch))
        assert len(image) == len(original)
        data[offset:offset + len(image)] = image
        with open(path, "wb") as file:
            file.write(data)
    return edit


def command_offset(image, cmd):
    return next(at for c, at, _ in image.commands if c == cmd)


def put(data, at, new):
    data[at:at + len(new)] = new


def replace_once(data, old, new, start=0, end=None):
    at = bytes(data).find(old, start, end)
    assert at >= 0, "%r not found" % old
    put(data, at, new)


def only_x86_64(bundle):
    path = os.path.join(bundle, EXECUTABLE)
    _, data = checker.read_slices(path)["x86_64"]
    header = struct.pack(">2I", checker.FAT_MAGIC, 1) + struct.pack(">5I", CPU_TYPES["x86_64"], 3, 4096, len(data), 12)
    with open(path, "wb") as file:
        file.write(header.ljust(4096, b"\0") + data)


def set_file_type(file_type):
    return lambda data, image: put(data, 12, struct.pack("<I", file_type))


def rename_export(data, image):
    info = image.command(checker.LC_DYLD_INFO_ONLY)
    offset, size = struct.unpack_from("<2I", info, 40)
    replace_once(data, b"plugMain\0", b"plugMaim\0", offset, offset + size)


def depend_elsewhere(data, image):
    at = command_offset(image, checker.LC_LOAD_DYLIB)
    replace_once(data, b"/usr/lib/libSystem.B.dylib", b"/opt/lib/libSystem.B.dylib", at)


def uuid_into_rpath(data, image):
    # LC_UUID is 24 bytes, room for an LC_RPATH with a short path.
    at = command_offset(image, checker.LC_UUID)
    put(data, at, struct.pack("<3I", checker.LC_RPATH, 24, 12) + b"/tmp/lib".ljust(12, b"\0"))


def set_minimum_os(major):
    def change(data, image):
        at = command_offset(image, checker.LC_BUILD_VERSION)
        put(data, at + 12, struct.pack("<I", major << 16))
    return change


def rename_import(data, image):
    name, _, _ = image.binds()[0]
    info = image.command(checker.LC_DYLD_INFO_ONLY)
    offset, size = struct.unpack_from("<2I", info, 16)
    strange = name[:-1] + "Z"
    assert strange not in checker.libsystem_symbols(STUB, image.arch)
    replace_once(data, name.encode() + b"\0", strange.encode() + b"\0", offset, offset + size)


def import_by_flat_lookup(data, image):
    _, ordinal, at = next(record for record in image.binds() if record[1] == 1)
    assert data[at] == 0x11  # SET_DYLIB_ORDINAL_IMM 1
    data[at] = 0x3E          # SET_DYLIB_SPECIAL_IMM -2: flat lookup


def flat_namespace(data, image):
    put(data, 24, struct.pack("<I", image.flags & ~checker.MH_TWOLEVEL))


def build_path_inside(data, image):
    replace_once(data, EMBEDDED_TEXT, (ROOT + "/").encode().ljust(len(EMBEDDED_TEXT), b"x")[:len(EMBEDDED_TEXT)])


def change_a_signed_page(data, image):
    at = bytes(data).find(EMBEDDED_TEXT)
    assert at >= 0
    data[at + 3] ^= 0x20


def change_a_page_hash(data, image):
    signature = image.command(checker.LC_CODE_SIGNATURE)
    offset = struct.unpack_from("<I", signature, 8)[0]
    # The super blob's first index entry is the code directory; its hashes start at hashOffset.
    kind, directory = struct.unpack_from(">2I", data, offset + 12)
    assert kind == 0
    hash_offset = struct.unpack_from(">I", data, offset + directory + 16)[0]
    data[offset + directory + hash_offset] ^= 0xFF  # page 0's hash


def drop(key):
    return lambda info: info.pop(key)


def assign(key, value):
    return lambda info: info.__setitem__(key, value)


# (what is wrong, the check that must fail, what it must say, how the copy is made wrong)
FAULTY_BUNDLES = [
    ("no Info.plist", "layout", "missing Contents/Info.plist",
     lambda b: os.remove(os.path.join(b, PLIST))),
    ("the executable under another name", "layout", "missing Contents/MacOS/QelPapertwine",
     lambda b: os.rename(os.path.join(b, EXECUTABLE), os.path.join(b, "Contents", "MacOS", "Papertwine"))),
    ("CFBundleExecutable names another file", "info-plist", "CFBundleExecutable is 'Papertwine'",
     edit_plist(assign("CFBundleExecutable", "Papertwine"))),
    ("no CFBundleIdentifier", "info-plist", "CFBundleIdentifier is None",
     edit_plist(drop("CFBundleIdentifier"))),
    ("package type APPL", "info-plist", "CFBundlePackageType is 'APPL'",
     edit_plist(assign("CFBundlePackageType", "APPL"))),
    ("CFBundleVersion 2.0", "info-plist", "CFBundleVersion is '2.0'",
     edit_plist(assign("CFBundleVersion", "2.0"))),
    ("CFBundleShortVersionString missing", "info-plist", "CFBundleShortVersionString is None",
     edit_plist(drop("CFBundleShortVersionString"))),
    ("LSMinimumSystemVersion 12.0", "info-plist", "12.0 is above 11.0",
     edit_plist(assign("LSMinimumSystemVersion", "12.0"))),
    ("LSMinimumSystemVersion below the slices' 11.0", "info-plist", "below what a slice needs",
     edit_plist(assign("LSMinimumSystemVersion", "10.13"))),
    ("an x86_64 slice only", "slices", "slices x86_64, not", only_x86_64),
    ("x86_64 an MH_DYLIB", "file-type", "x86_64: file type 6", edit_slice("x86_64", set_file_type(6))),
    ("arm64 an MH_EXECUTE", "file-type", "arm64: file type 2", edit_slice("arm64", set_file_type(2))),
    ("x86_64 exports another name", "exports", "_plugMaim", edit_slice("x86_64", rename_export)),
    ("x86_64 depends on a library outside libSystem", "dylibs", "/opt/lib/libSystem.B.dylib",
     edit_slice("x86_64", depend_elsewhere)),
    ("x86_64 has an LC_RPATH", "no-rpath", "x86_64: has an LC_RPATH", edit_slice("x86_64", uuid_into_rpath)),
    ("x86_64 needs macOS 12", "minimum-os", "x86_64: needs macOS 12.0", edit_slice("x86_64", set_minimum_os(12))),
    ("x86_64 imports a symbol libSystem lacks", "imports", "not in libSystem", edit_slice("x86_64", rename_import)),
    ("x86_64 imports by flat lookup", "imports", "from library -2", edit_slice("x86_64", import_by_flat_lookup)),
    ("x86_64 is a flat namespace image", "imports", "flat namespace", edit_slice("x86_64", flat_namespace)),
    ("x86_64 holds the source folder's path", "build-paths", "Contents/MacOS/QelPapertwine holds",
     edit_slice("x86_64", build_path_inside)),
    ("Info.plist holds the source folder's path", "build-paths", "Contents/Info.plist holds",
     edit_plist(assign("QPBuiltFrom", ROOT))),
    ("arm64 changed after signing", "code-signature", "does not match its hash",
     edit_slice("arm64", change_a_signed_page)),
    ("arm64 with a page hash changed", "code-signature", "page 0 (bytes 0 to 4096) does not match",
     edit_slice("arm64", change_a_page_hash)),
]


class CheckBundleTest(unittest.TestCase):
    def run_checker(self, bundle):
        return dict(checker.run_checks(bundle, STUB, [ROOT]))

    def copy(self):
        folder = tempfile.mkdtemp(prefix="qp-bundle-check.")
        self.addCleanup(shutil.rmtree, folder)
        copy = os.path.join(folder, "QelPapertwine.bundle")
        shutil.copytree(BUNDLE, copy)
        return copy

    def test_the_built_bundle_passes_every_check(self):
        results = self.run_checker(BUNDLE)
        self.assertEqual(len(results), 11)
        self.assertEqual({name: problem for name, problem in results.items() if problem}, {})

    def test_every_check_has_a_faulty_bundle(self):
        self.assertEqual({check for _, check, _, _ in FAULTY_BUNDLES}, set(self.run_checker(BUNDLE)))


def faulty_bundle_test(what, check, says, make_wrong):
    def test(self):
        bundle = self.copy()
        make_wrong(bundle)
        problem = self.run_checker(bundle)[check]
        self.assertTrue(problem, "%s: the %s check passed" % (what, check))
        self.assertIn(says, problem, "%s: the %s check failed for another reason" % (what, check))
    return test


for _row in FAULTY_BUNDLES:
    _name = "test_fails_" + "".join(c if c.isalnum() else "_" for c in _row[0].lower())
    setattr(CheckBundleTest, _name, faulty_bundle_test(*_row))


def main():
    global BUNDLE, STUB
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("bundle")
    parser.add_argument("--libsystem-stub", required=True)
    arguments, rest = parser.parse_known_args()
    BUNDLE, STUB = os.path.abspath(arguments.bundle), arguments.libsystem_stub
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    result = program.result
    failed = len(result.failures) + len(result.errors)
    print("macOS bundle checks: %d tests passed, %d tests failed out of %d"
          % (result.testsRun - failed, failed, result.testsRun))
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
