// The Mach-O loader on small bundles built with the macOS toolchain (fixtures/): what each
// kind of fixup, the thread-locals, the initialisers and the Darwin shims give the image's own
// code, and what the loader refuses (wrong architecture, missing imports, damaged files).
#include "hostlib/DynamicLibrary.h"
#include "hostlib/macho/DarwinLibSystem.h"
#include "hostlib/macho/MachOFormat.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using hostlib::DynamicLibrary;

// QP_MACHO_FIXTURES is the folder itself, with the slash added here; the file-size test also
// passes the bare macro as an example of a folder.
std::string fixture(const char* name) { return std::string(QP_MACHO_FIXTURES) + "/" + name; }

// Callers that don't care about the message may leave error out: the text then goes into a local
// string, so DynamicLibrary::open is never handed a null pointer.
std::unique_ptr<DynamicLibrary> open(const std::string& path, std::string* error = nullptr)
{
    std::string ignored;
    return DynamicLibrary::open(path, error ? error : &ignored);
}

// symbol() gives an untyped address and the cast can't check it, so Function has to match the
// exported function's real signature. Names are given as in C, without the leading underscore that
// the import names in the refusal messages carry.
template <typename Function> Function* function(const DynamicLibrary& library, const char* name)
{
    return reinterpret_cast<Function*>(library.symbol(name));
}

// gtest builds a new fixture object for each test, so each test holds its own handle, and function
// pointers taken through call() are used while library_ is still open. The image behind the handle
// may outlive one test, so tests here don't count on fresh state.
class LoaderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        library_ = open(fixture("LoaderFixture.x86_64"), &error);
        // A fatal failure in SetUp makes gtest skip the test body, which is why the tests can
        // dereference library_ without a check of their own.
        ASSERT_TRUE(library_) << error;
    }
    // EXPECT is used because gtest's ASSERT macros only work in functions returning void, and this
    // one has to return the pointer.
    template <typename Function> Function* call(const char* name)
    {
        Function* found = function<Function>(*library_, name);
        EXPECT_TRUE(found) << name;
        return found;
    }
    std::unique_ptr<DynamicLibrary> library_;
};

TEST_F(LoaderFixture, RebasedPointersReachTheImagesOwnDataAndCode)
{
    auto* name = call<const char*(int)>("fixture_name");
    EXPECT_STREQ(name(0), "alpha");
    EXPECT_STREQ(name(2), "gamma");
    // The same argument goes through entries 0 and 1 and must give different results, 10 and 15,
    // so a pointer that lands on the wrong function shows up.
    auto* apply = call<int(int, int)>("fixture_apply");
    EXPECT_EQ(apply(0, 5), 10);
    EXPECT_EQ(apply(1, 5), 15);
}

TEST_F(LoaderFixture, BoundImportsReachTheMachinesCLibrary)
{
    EXPECT_EQ(call<size_t(const char*)>("fixture_measure")("hello"), 5u);  // a pointer stored in data
    char text[16] = {};
    // 7 is the length of the formatted text: two brackets around five digits, with 42 padded by
    // zeros.
    EXPECT_EQ(call<int(char*, size_t, int)>("fixture_format")(text, sizeof text, 42), 7);  // a lazy bind
    EXPECT_STREQ(text, "<00042>");
    // A bind with an addend: 60 bytes into the rune table, where its class masks start.
    EXPECT_EQ(call<const void*()>("fixture_rune_types")(),
        static_cast<const char*>(hostlib::macho::darwin::libSystemSymbol("__DefaultRuneLocale")) + 60);
}

TEST_F(LoaderFixture, InitialisersRanBeforeTheFirstCall) { EXPECT_EQ(call<int()>("fixture_initialised")(), 42); }

TEST_F(LoaderFixture, ThreadLocalsStartFromTheirInitialValueOnEveryThread)
{
    auto* count = call<int()>("fixture_count");
    auto* scratch = call<int(int)>("fixture_scratch");
    // The first value isn't compared with a constant, because another test may already have called
    // fixture_count on this thread while the image stayed loaded. Only the step of one between two
    // calls is certain here; the new thread below can expect an exact 8.
    const int first = count();
    EXPECT_EQ(count(), first + 1);
    const int scratchHere = scratch(3);
    int inThread = 0, scratchInThread = 0;
    // The join comes before the checks, so both captured variables are written by the time they
    // are read.
    std::thread([&] {
        inThread = count();
        scratchInThread = scratch(3);
    }).join();
    EXPECT_EQ(inThread, 8);  // initial value 7, incremented once
    EXPECT_EQ(scratchInThread, 3);  // zero-filled, plus 3
    // Adding 0 reads this thread's value back. If the threads shared one variable, the other
    // thread's 3 would have been added to it.
    EXPECT_EQ(scratch(0), scratchHere);
}

// Darwin's constants, layouts and static initialisers, as the image's code sees them.
TEST_F(LoaderFixture, DarwinShimsAnswerInDarwinsTerms)
{
    EXPECT_EQ(call<int()>("fixture_try_lock")(), 0) << "a statically initialised mutex must start unlocked";
    EXPECT_EQ(call<int()>("fixture_signal")(), 0);
    EXPECT_EQ(call<int()>("fixture_once")(), 1);
    // The image was compiled with Darwin's ETIMEDOUT, which is 60, while Linux uses 110; an
    // untranslated result from the machine's own library would not match inside the image.
    EXPECT_EQ(call<int()>("fixture_timed_wait")(), 1) << "ETIMEDOUT in Darwin's number";
    EXPECT_EQ(call<int()>("fixture_range_error")(), 1);

    auto* clock = call<long long(int)>("fixture_clock");
    for (int which = 0; which < 4; ++which)
        EXPECT_GE(clock(which), 0) << "clock " << which;
    // Clock 1 is read twice and may not go backwards; two equal readings pass.
    const long long before = clock(1);
    EXPECT_GE(clock(1), before);

    // The function answers with the size, or with -2 for something that exists but isn't a regular
    // file, or -1 for a path that doesn't exist. So both the size and the file type have to reach
    // the image correctly.
    auto* fileSize = call<long long(const char*)>("fixture_file_size");
    const std::string self = fixture("LoaderFixture.x86_64");
    EXPECT_EQ(fileSize(self.c_str()), static_cast<long long>(fs::file_size(self)));
    EXPECT_EQ(fileSize(QP_MACHO_FIXTURES), -2) << "a folder is not a regular file";
    EXPECT_EQ(fileSize("/nonexistent/file"), -1);

    char text[128] = {};
    EXPECT_EQ(call<int(char*, size_t)>("fixture_error_text")(text, sizeof text), 0);
    // The expected wording comes from this machine's strerror, so the test doesn't depend on how a
    // particular C library phrases the message.
    EXPECT_STREQ(text, std::strerror(ENOENT));
    EXPECT_GE(call<int(const char*)>("fixture_write_stderr")(""), 0);
}

TEST_F(LoaderFixture, OpeningTheSameFileAgainGivesTheSameImage)
{
    // library_ is still open here, so equal symbol addresses mean that both handles share one
    // mapped image instead of two copies.
    const std::unique_ptr<DynamicLibrary> again = open(fixture("LoaderFixture.x86_64"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->symbol("fixture_count"), library_->symbol("fixture_count"));
    EXPECT_EQ(library_->symbol("fixture_nothing"), nullptr);
    EXPECT_EQ(library_->symbol("initialised"), nullptr) << "a static is not exported";
}

TEST(MachOLoader, TheLastCloseUnloadsAndTheNextOpenStartsAfresh)
{
    // The sanitizer run keeps every library loaded (tools/test.sh); this test needs the unload.
    const char* keep = std::getenv("QP_HOSTLIB_KEEP_LOADED");
    // The value is copied before unsetenv, since the pointer from getenv may not stay valid once
    // the environment changes.
    const std::string kept = keep ? keep : "";
    ::unsetenv("QP_HOSTLIB_KEEP_LOADED");
    // The destructor puts the variable back on every way out, including the early return of a
    // failed ASSERT. Being declared before the library handles, it is destroyed after them, so the
    // variable is still unset when the last handle closes.
    struct Restore {
        // Tells a variable that was unset from one set to an empty string; in the first case it
        // simply stays unset.
        bool set;
        std::string value;
        ~Restore()
        {
            if (set)
                ::setenv("QP_HOSTLIB_KEEP_LOADED", value.c_str(), 1);
        }
    } restore{keep != nullptr, kept};

    // A copy of its own: an image other tests of this process opened may still be kept loaded.
    const fs::path copy = fs::path(::testing::TempDir()) / "UnloadedFixture";
    // Overwriting is allowed because an earlier run may have left its copy in the temporary
    // folder.
    fs::copy_file(fixture("LoaderFixture.x86_64"), copy, fs::copy_options::overwrite_existing);

    // The image keeps this address and writes to it while unloading, so the counter has to live
    // outside the block that closes the library.
    int unloaded = 0;
    {
        const std::unique_ptr<DynamicLibrary> library = open(copy.string());
        ASSERT_TRUE(library);
        function<void(int*)>(*library, "fixture_watch_unload")(&unloaded);
        // An exact 8 (the initial 7 plus one) can be expected because no other test opens this
        // copy.
        EXPECT_EQ(function<int()>(*library, "fixture_count")(), 8);
        EXPECT_EQ(function<int()>(*library, "fixture_count")(), 9);
    }
    EXPECT_EQ(unloaded, 1) << "the image's destructors run when it is unloaded";
    const std::unique_ptr<DynamicLibrary> again = open(copy.string());
    ASSERT_TRUE(again);
    // Had the old image stayed loaded, this thread's count would have gone on from 9 to 10.
    EXPECT_EQ(function<int()>(*again, "fixture_count")(), 8) << "fresh thread-locals";
}

TEST(MachOLoader, LoadsTheX86_64SliceOfAUniversalFileAndABundleFolder)
{
    const std::unique_ptr<DynamicLibrary> universal = open(fixture("LoaderFixture.universal"));
    ASSERT_TRUE(universal);
    EXPECT_EQ(function<int()>(*universal, "fixture_initialised")(), 42);

    // NAME.bundle/Contents/MacOS/EXECUTABLE, the executable named by Info.plist.
    const fs::path bundle = fs::path(::testing::TempDir()) / "LoaderFixture.bundle";
    // Leftovers of an earlier run have to go first: copy_file without an overwrite option fails
    // when its target exists.
    fs::remove_all(bundle);
    fs::create_directories(bundle / "Contents" / "MacOS");
    // The executable's name differs from the bundle's, so it can only be found through the
    // Info.plist.
    fs::copy_file(fixture("LoaderFixture.universal"), bundle / "Contents" / "MacOS" / "Runner");
    // The temporary stream is closed at the end of this statement, so the list is completely on
    // disk before the bundle is opened.
    std::ofstream(bundle / "Contents" / "Info.plist")
        << "<plist><dict><key>CFBundleExecutable</key>\n  <string>Runner</string></dict></plist>\n";
    std::string error;
    const std::unique_ptr<DynamicLibrary> folder = open(bundle.string(), &error);
    ASSERT_TRUE(folder) << error;
    // The library reports the path it was opened with, not that of the executable inside the
    // folder.
    EXPECT_EQ(folder->path(), bundle.string());
    EXPECT_STREQ(function<const char*(int)>(*folder, "fixture_name")(1), "beta");

    // Without an Info.plist the executable goes by the bundle's name; a trailing slash is the same folder.
    const fs::path plain = fs::path(::testing::TempDir()) / "Plain.bundle";
    fs::remove_all(plain);
    fs::create_directories(plain / "Contents" / "MacOS");
    fs::copy_file(fixture("LoaderFixture.x86_64"), plain / "Contents" / "MacOS" / "Plain");
    // The name has to be taken from the last real path component, "Plain.bundle"; the text after
    // the final slash is empty.
    const std::unique_ptr<DynamicLibrary> byName = open(plain.string() + "/", &error);
    ASSERT_TRUE(byName) << error;
    EXPECT_EQ(function<int()>(*byName, "fixture_initialised")(), 42);
}

// A file the loader must refuse, and what its message must name.
struct Refusal {
    // Also used as the test's name suffix, which gtest limits to letters, digits and underscores,
    // and which must be unique.
    const char* what;
    // A function rather than a path, so that a changed file is written when its test runs and not
    // while the suite is being registered.
    std::function<std::string()> makeFile;
    const char* message;
};

// gtest finds this by argument-dependent lookup, so a failure shows the case's name instead of the
// raw bytes of the struct.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.what; }

std::vector<uint8_t> bytesOf(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

// The fixture with one change, written beside the test's other files.
std::string changedFixture(const char* name, const std::function<void(std::vector<uint8_t>&)>& change)
{
    // The change is made to a copy in memory and the fixture on disk stays as it is. Each case
    // passes its own name, so that no case overwrites another's file.
    std::vector<uint8_t> bytes = bytesOf(fixture("LoaderFixture.x86_64"));
    change(bytes);
    const std::string path = (fs::path(::testing::TempDir()) / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The result points into the vector, so writing through it edits the file image. It becomes
// invalid once the vector reallocates, and the caller must keep the whole record within the bytes.
template <typename Record> Record* recordAt(std::vector<uint8_t>& bytes, size_t offset)
{
    return reinterpret_cast<Record*>(bytes.data() + offset);
}

// The file offset of the first load command of that kind (and segment name), or 0.
size_t commandOffset(std::vector<uint8_t>& bytes, uint32_t kind, const char* segmentName = nullptr)
{
    using namespace hostlib::macho;
    // The walk relies on the header's command count and on each command's size, so it has to run
    // before a case damages either of them.
    const auto* header = recordAt<Header64>(bytes, 0);
    size_t offset = sizeof(Header64);
    for (uint32_t index = 0; index < header->commandCount; ++index) {
        const auto* command = recordAt<LoadCommand>(bytes, offset);
        if (command->command == kind
            && (!segmentName || std::strncmp(recordAt<SegmentCommand64>(bytes, offset)->name, segmentName, 16) == 0))
            return offset;
        offset += command->size;
    }
    // Offset 0 belongs to the header, so it can't be mistaken for the place of a command.
    return 0;
}

// The reference points into bytes and is only good until the vector is resized.
hostlib::macho::DyldInfoCommand& dyldInfo(std::vector<uint8_t>& bytes)
{
    return *recordAt<hostlib::macho::DyldInfoCommand>(bytes, commandOffset(bytes, hostlib::macho::command::kDyldInfoOnly));
}

class MachOLoaderRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(MachOLoaderRefuses, WithAMessageNamingTheFault)
{
    const std::string path = GetParam().makeFile();
    std::string error;
    EXPECT_FALSE(open(path, &error));
    // Only a part of the message is compared, so the text around it, such as a path, may vary.
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

using namespace hostlib::macho;

INSTANTIATE_TEST_SUITE_P(Cases, MachOLoaderRefuses,
    ::testing::Values(
        Refusal{"Arm64Only", [] { return fixture("LoaderFixture.arm64"); }, "is built for arm64, not x86_64"},
        Refusal{"UniversalWithoutX86_64", [] { return fixture("LoaderFixture.arm64-universal"); },
            "has no x86_64 slice (it holds arm64)"},
        Refusal{"MissingImports", [] { return fixture("MissingImport.x86_64"); },
            "2 imported symbols found nowhere: _qp_fixture_nowhere, _qp_fixture_nowhere_either"},
        Refusal{"Truncated",
            [] { return changedFixture("truncated", [](std::vector<uint8_t>& bytes) { bytes.resize(3000); }); },
            "lies outside the file"},
        Refusal{"CommandsPastTheEnd",
            [] {
                return changedFixture("commands", [](std::vector<uint8_t>& bytes) {
                    // The commands start after the header, so a size equal to the whole file makes
                    // them end sizeof(Header64) bytes past its end.
                    recordAt<Header64>(bytes, 0)->commandsSize = static_cast<uint32_t>(bytes.size());
                });
            },
            "load commands"},
        Refusal{"CommandSizeZero",
            [] {
                return changedFixture("command-size", [](std::vector<uint8_t>& bytes) {
                    // This is the first command, directly behind the header. A walk that steps by
                    // each command's size would never get past it.
                    recordAt<LoadCommand>(bytes, sizeof(Header64))->size = 0;
                });
            },
            "has a size of 0"},
        Refusal{"SegmentOutsideTheFile",
            [] {
                return changedFixture("segment", [](std::vector<uint8_t>& bytes) {
                    // The offset equals the file's size, one past the last byte, so even a single
                    // byte of segment content would lie outside.
                    recordAt<SegmentCommand64>(bytes, commandOffset(bytes, command::kSegment64, "__DATA"))->fileOffset
                        = bytes.size();
                });
            },
            "segment __DATA"},
        Refusal{"SectionOutsideItsSegment",
            [] {
                return changedFixture("section", [](std::vector<uint8_t>& bytes) {
                    const size_t segment = commandOffset(bytes, command::kSegment64, "__DATA");
                    // Section records follow their segment command directly, so this is the first
                    // section of __DATA. A size of 1 GiB is far more than the segment of a small
                    // bundle holds.
                    recordAt<Section64>(bytes, segment + sizeof(SegmentCommand64))->size = 1u << 30;
                });
            },
            "lies outside its segment"},
        Refusal{"BindOpcodesOutsideTheFile",
            [] {
                return changedFixture("binds", [](std::vector<uint8_t>& bytes) {
                    // Only the offset changes: the opcodes now start four bytes before the end of
                    // the file, and their unchanged size reaches past it.
                    dyldInfo(bytes).bindOffset = static_cast<uint32_t>(bytes.size() - 4);
                });
            },
            "bind opcodes"},
        Refusal{"RebaseIntoAMissingSegment",
            [] {
                return changedFixture("rebase", [](std::vector<uint8_t>& bytes) {
                    uint8_t* stream = bytes.data() + dyldInfo(bytes).rebaseOffset;
                    // An opcode byte carries its operation in the upper four bits and a small
                    // operand in the lower four, here the segment number 9. The next byte is the
                    // offset within that segment, and the third asks for one rebase there.
                    stream[0] = rebase::kSetSegmentAndOffsetUleb | 9;
                    stream[1] = 0;
                    stream[2] = rebase::kDoRebaseImmTimes | 1;
                });
            },
            "segment 9 does not exist"},
        Refusal{"BindPastItsSegment",
            [] {
                return changedFixture("bind-offset", [](std::vector<uint8_t>& bytes) {
                    const DyldInfoCommand& binds = dyldInfo(bytes);
                    uint8_t* stream = bytes.data() + binds.bindOffset;
                    // The library ordinal, the symbol and segment 1 are all plausible, so that the
                    // huge offset is the one thing left to refuse.
                    const uint8_t program[] = {bind::kSetDylibOrdinalImm | 1, bind::kSetSymbolTrailingFlagsImm, '_',
                        's', 't', 'r', 'l', 'e', 'n', 0, bind::kSetSegmentAndOffsetUleb | 1, 0xFF, 0xFF, 0xFF, 0x7F,
                        bind::kDoBind, bind::kDone};
                    // The program replaces the existing opcodes in place and must fit into their
                    // space, or it would run into the data behind them. A failure here leaves only
                    // the lambda, before anything is written.
                    ASSERT_GE(binds.bindSize, sizeof program);
                    std::memcpy(stream, program, sizeof program);
                });
            },
            "lies outside segment"},
        Refusal{"UniversalSliceOutsideTheFile",
            [] {
                return changedFixture("fat", [](std::vector<uint8_t>& bytes) {
                    // The original bytes are set aside first, because assign replaces the whole
                    // content.
                    const std::vector<uint8_t> thin = bytes;
                    // A universal header whose one x86_64 slice starts past the end.
                    bytes.assign({0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 1, 0x01, 0, 0, 0x07, 0, 0, 0, 3, 0x10, 0, 0, 0,
                        0, 0, 0x10, 0, 0, 0, 0, 12});
                    // The finished file is only 92 bytes long: 28 bytes of universal header and
                    // the first 64 of the original.
                    bytes.insert(bytes.end(), thin.begin(), thin.begin() + 64);
                });
            },
            "slice lies outside the file"}),
    [](const ::testing::TestParamInfo<Refusal>& testCase) { return std::string(testCase.param.what); });

}  // namespace
