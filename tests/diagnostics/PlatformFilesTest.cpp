// The operating-system layer of the diagnostics on the real file system and environment, and
// the performance log on top of it with only the clock stood in for. Under wine on Windows this
// covers the shell's documents folder and paths in the ANSI code page.
#include "tests/diagnostics/PerfLogTestServices.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace {

// A null value removes the variable on either platform, while "" leaves it set but empty. The
// change holds for the whole process, so a test that touches a variable others rely on has to put
// it back.
void setVariable(const char* name, const char* value)
{
#if defined(_WIN32)
    SetEnvironmentVariableA(name, value);  // _putenv would remove a variable set to ""
#else
    // setenv takes no null value, so null goes to unsetenv. The last argument, 1, lets a new value
    // replace an old one.
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

// A folder of its own under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
#if defined(_WIN32)
        wchar_t base[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH, base);
        // GetTempPathW ends its result with a backslash, so the name follows without a separator.
        // The process id keeps parallel runs apart and the counter keeps folders within one run
        // apart: process 1234 makes "qp-diagnostics-1234-0", then "qp-diagnostics-1234-1".
        path_ = std::wstring(base) + L"qp-diagnostics-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(counter_++);
        CreateDirectoryW(path_.c_str(), nullptr);
#else
        // mkdtemp writes the final name over the six X's in place, so the pattern must be a
        // writable string that ends with them. If it fails, path_ stays empty and the destructor
        // finds nothing to remove.
        std::string pattern = (std::filesystem::temp_directory_path() / "qp-diagnostics-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path_ = pattern;
#endif
    }
    ~TemporaryFolder()
    {
        // The overload with an error code reports a failed removal there instead of throwing,
        // which would end the process from inside a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(path_), ignored);
    }
    // A copy would name the same folder, and the first of the two to be destroyed would delete it
    // under the other.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    std::filesystem::path path() const { return std::filesystem::path(path_); }

private:
#if defined(_WIN32)
    std::wstring path_;
    static inline int counter_ = 0;
#else
    std::string path_;
#endif
};

// What the file holds, read through the wide-path API on Windows.
std::string contentOf(const std::filesystem::path& file)
{
    // Binary mode keeps line endings as they are on disk, so an added carriage return would show
    // up in a comparison. A file that cannot be opened gives "", the same as an empty one.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// UTF-8 for this platform's narrow paths (on Linux paths are bytes; UTF-8 by convention).
std::string narrowUtf8(const std::filesystem::path& path)
{
    // u8string gives std::string in C++17 and std::u8string in C++20; copying through iterators
    // compiles with both.
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

TEST(PlatformFilesTest, EnvironmentValuesExistEvenWhenEmpty)
{
    setVariable("QP_DIAGNOSTICS_PROBE", "");
    const std::optional<std::string> empty = fx::environmentValue("QP_DIAGNOSTICS_PROBE");
    // ASSERT rather than EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(empty.has_value()) << "an empty variable must count as set";
    EXPECT_EQ(*empty, "");

    setVariable("QP_DIAGNOSTICS_PROBE", "on");
    EXPECT_EQ(fx::environmentValue("QP_DIAGNOSTICS_PROBE"), std::optional<std::string>("on"));

    setVariable("QP_DIAGNOSTICS_PROBE", nullptr);
    EXPECT_FALSE(fx::environmentValue("QP_DIAGNOSTICS_PROBE").has_value());
}

TEST(PlatformFilesTest, AppendingAddsToTheFileByteForByte)
{
    TemporaryFolder folder;
    const std::string file = narrowUtf8(folder.path() / "perf.log");
    EXPECT_FALSE(fx::pathExists(file));
    ASSERT_TRUE(fx::appendToFile(file, "first\n"));
    ASSERT_TRUE(fx::appendToFile(file, "second\n"));
    EXPECT_TRUE(fx::pathExists(file));
    EXPECT_TRUE(fx::pathExists(narrowUtf8(folder.path())));
    // Binary mode: no carriage returns added on Windows.
    EXPECT_EQ(contentOf(folder.path() / "perf.log"), "first\nsecond\n");

    // A missing parent folder makes the append report failure, and the next check shows that the
    // folder was not created along the way.
    EXPECT_FALSE(fx::appendToFile(narrowUtf8(folder.path() / "missing" / "perf.log"), "lost\n"));
    EXPECT_FALSE(fx::pathExists(narrowUtf8(folder.path() / "missing")));
}

TEST(PlatformFilesTest, LocalTimeIsDateAndTimeOfDay)
{
    // The time itself cannot be predicted, so only its shape is checked. regex_match has to cover
    // the whole text, so anything before or after the 19 characters fails.
    EXPECT_TRUE(std::regex_match(fx::localTimeText(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << fx::localTimeText();
}

TEST(PlatformFilesTest, MonotonicClockNeverGoesBack)
{
    int64_t previous = fx::monotonicNanoseconds();
    for (int i = 0; i < 1000; ++i) {
        const int64_t now = fx::monotonicNanoseconds();
        // Equal readings are allowed, since two calls can fall within one tick of the clock.
        ASSERT_GE(now, previous);
        previous = now;
    }
}

#if defined(_WIN32)

TEST(PlatformFilesTest, DocumentsFolderComesFromTheShell)
{
    const std::string documents = fx::userDocumentsFolder();
    // back() on an empty string is undefined, so the test must stop here if no folder came back.
    ASSERT_FALSE(documents.empty());
    EXPECT_NE(documents.back(), '\\');
    EXPECT_TRUE(fx::pathExists(documents)) << documents;
}

TEST(PlatformFilesTest, WidePathsAreUtf8ElseTheAnsiCodePage)
{
    EXPECT_EQ(fx::widePath(""), L"");
    EXPECT_EQ(fx::widePath("C:\\plain\\perf.log"), L"C:\\plain\\perf.log");
    // The literal is broken after \xBC because a hex escape takes every hex digit that follows,
    // and the "c" of "cher" is one.
    EXPECT_EQ(fx::widePath("C:\\B\xC3\xBC" "cher\\perf.log"), L"C:\\B\u00FCcher\\perf.log");  // UTF-8 ü

    // The same name in the ANSI code page is not valid UTF-8 wherever ü is a single byte.
    const std::wstring wide = L"C:\\B\u00FCcher\\perf.log";
    char ansi[64] = {};
    BOOL lossy = FALSE;
    // With -1 as the length the terminator is converted too, so ansi can be used as a C string. A
    // result of 0 means the conversion failed.
    const int length = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, ansi, sizeof ansi, nullptr, &lossy);
    ASSERT_GT(length, 0);
    // The path has 18 characters. A code page with a one-byte ü gives 18 bytes, while one that
    // needs two bytes gives 19 and is skipped, as is one that had to substitute a character.
    if (lossy || std::string(ansi).size() != wide.size())
        GTEST_SKIP() << "the ANSI code page " << GetACP() << " has no single byte for u-umlaut";
    EXPECT_EQ(fx::widePath(ansi), wide);
}

TEST(PlatformFilesTest, AnAnsiProfilePathOpensTheRightFile)
{
    TemporaryFolder base;
    const std::filesystem::path profile = base.path() / L"Pr\u00F6file";
    const std::filesystem::path logFolder = profile / L"Documents" / L"QelFX";
    // The folders are made through their wide names, independently of the narrow path under test,
    // so the line can only turn up in them if that path was converted correctly.
    std::filesystem::create_directories(logFolder);

    char ansiProfile[MAX_PATH * 2] = {};
    BOOL lossy = FALSE;
    WideCharToMultiByte(CP_ACP, 0, profile.c_str(), -1, ansiProfile, sizeof ansiProfile, nullptr, &lossy);
    if (lossy)
        GTEST_SKIP() << "the ANSI code page " << GetACP() << " cannot spell the profile folder";
    // Identical bytes mean the path is valid UTF-8 as well, and the fallback to the code page
    // would not be exercised.
    if (std::string(ansiProfile) == narrowUtf8(profile))
        GTEST_SKIP() << "the ANSI code page is UTF-8 here";

    const std::string file = std::string(ansiProfile) + "\\Documents\\QelFX\\perf.log";
    ASSERT_TRUE(fx::appendToFile(file, "line\n"));
    EXPECT_TRUE(fx::pathExists(file));
    EXPECT_EQ(contentOf(logFolder / L"perf.log"), "line\n");
}

#else

TEST(PlatformFilesTest, DocumentsFolderIsTheXdgFolderElseHomeDocuments)
{
    // Only EXPECT checks stand between saving and restoring, so a mismatch still reaches the
    // restoring lines at the end.
    const std::optional<std::string> savedXdg = fx::environmentValue("XDG_DOCUMENTS_DIR");
    const std::optional<std::string> savedHome = fx::environmentValue("HOME");

    setVariable("XDG_DOCUMENTS_DIR", "/srv/papers");
    setVariable("HOME", "/home/someone");
    EXPECT_EQ(fx::userDocumentsFolder(), "/srv/papers");
    setVariable("XDG_DOCUMENTS_DIR", nullptr);
    EXPECT_EQ(fx::userDocumentsFolder(), "/home/someone/Documents");
    setVariable("HOME", nullptr);
    EXPECT_EQ(fx::userDocumentsFolder(), "");

    // An empty optional becomes null, so a variable that was unset before is removed again rather
    // than left as "".
    setVariable("XDG_DOCUMENTS_DIR", savedXdg ? savedXdg->c_str() : nullptr);
    setVariable("HOME", savedHome ? savedHome->c_str() : nullptr);
}

#endif

// The log on the real file system: the marker in the profile candidate sends the lines there.
// On Windows the profile variable holds the folder in the ANSI code page, as a user's would.
class RealFileSystem : public perftest::FakeSystem {
public:
    std::optional<std::string> Environment(const char* name) override { return fx::environmentValue(name); }
    // No folder is offered here, which keeps the log out of the real documents folder and leaves
    // the choice to the environment variables.
    std::string DocumentsFolder() override { return {}; }
    bool PathExists(const std::string& path) override { return fx::pathExists(path); }
    bool AppendToFile(const std::string& path, const std::string& text) override
    {
        return fx::appendToFile(path, text);
    }
};

TEST(PerformanceLogFilesTest, TheMarkerInTheProfileFolderSendsTheLogThere)
{
    TemporaryFolder base;
#if defined(_WIN32)
    const std::filesystem::path profile = base.path() / L"Pr\u00F6file";
    char narrow[MAX_PATH * 2] = {};
    BOOL lossy = FALSE;
    WideCharToMultiByte(CP_ACP, 0, profile.c_str(), -1, narrow, sizeof narrow, nullptr, &lossy);
    if (lossy)
        GTEST_SKIP() << "the ANSI code page " << GetACP() << " cannot spell the profile folder";
    const std::string profileVariable = narrow;
#else
    // The literal is split after \xB6 because the "f" of "file" would otherwise be read as part of
    // the hex escape.
    const std::filesystem::path profile = base.path() / "Pr\xC3\xB6" "file";
    const std::string profileVariable = narrowUtf8(profile);
#endif
    const std::filesystem::path logFolder = profile / "Documents" / "QelFX";
    std::filesystem::create_directories(logFolder);
    // The temporary stream closes at the end of this statement, so the marker is on disk before
    // the log is created.
    std::ofstream(logFolder / "perf_on").put('1');

    // The order must match names below, which restores these values by index.
    const std::optional<std::string> saved[] = {fx::environmentValue("OneDrive"), fx::environmentValue("USERPROFILE"),
                                                fx::environmentValue("PUBLIC"), fx::environmentValue("FX_PERF")};
    setVariable("OneDrive", nullptr);
    setVariable("USERPROFILE", profileVariable.c_str());
    setVariable("PUBLIC", nullptr);
    setVariable("FX_PERF", nullptr);

    RealFileSystem system;
    perftest::FakeTimestamps gpu;
    fx::PerfLogSwitch sharedSwitch(system);
    fx::PerformanceLog log(sharedSwitch, gpu);
    // Six frames at seconds 0 to 5 span five seconds, which agrees with the 1.2 fps expected in
    // the line.
    for (int second = 0; second <= 5; ++second) {
        system.now = second;
        log.StartFrame();
        log.EndFrame(64, 36, 1.0f);
    }

    // The variables are restored before the log is examined, so the outcome of that check cannot
    // affect later tests.
    const char* names[] = {"OneDrive", "USERPROFILE", "PUBLIC", "FX_PERF"};
    for (int i = 0; i < 4; ++i)
        setVariable(names[i], saved[i] ? saved[i]->c_str() : nullptr);

    const std::string text = contentOf(logFolder / "perf.log");
    // The match has to cover the whole file, and "." does not match a line break, so exactly one
    // line is accepted. What follows "gpu" is left open.
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(2024-05-06 07:08:09  Qel Papertwine       64x36    scale 100%    1\.2 fps  gpu .*\n)")))
        << "perf.log holds: " << text;
}

}  // namespace
