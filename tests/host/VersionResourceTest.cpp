// What Windows shows in the DLL's properties, read back through the system's own version API
// from the built binary: product, description, version and plugin id.
#include "tests/host/PluginTestSupport.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

// Turns each char into one wchar_t without a code page conversion, which is right for ASCII text.
std::wstring widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Loads the version block of the built plugin before the test body runs; the queries then point
// into that one buffer.
class VersionResourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::wstring path = widen(qptest::pluginPath());
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        // A size of zero means the call failed. The fatal assertion in SetUp also keeps the test
        // body from running on an empty buffer.
        ASSERT_GT(size, 0u) << "no version resource in " << qptest::pluginPath();
        data_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data_.data()));
    }

    std::wstring text(const wchar_t* name)
    {
        // The key selects one language and code page block, so a string stored under another block
        // counts as missing.
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        void* value = nullptr;
        UINT length = 0;
        // A marker is returned instead of a failure, so the comparison reports the missing entry
        // and the rest of the table is still checked.
        if (!VerQueryValueW(data_.data(), key.c_str(), &value, &length) || !value)
            return L"<missing>";
        return std::wstring(static_cast<const wchar_t*>(value));
    }

    // VerQueryValueW returns pointers into this buffer, so it must stay unchanged while they are
    // in use.
    std::vector<unsigned char> data_;
};

TEST_F(VersionResourceTest, NamesTheProductItsVersionAndPluginId)
{
    void* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data_.data(), L"\\", &fixed, &length));
    // The length is checked before the cast, so that no field is read beyond the block.
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    EXPECT_EQ(info->dwSignature, 0xFEEF04BDu);
    // The major version is the high word and the minor the low one: MAKELONG(0, 1) is 0x00010000,
    // that is 1.0.
    EXPECT_EQ(info->dwFileVersionMS, MAKELONG(0, 1)) << "file version 1.0";
    EXPECT_EQ(info->dwFileVersionLS, 0u);
    EXPECT_EQ(info->dwFileType, static_cast<DWORD>(VFT_DLL));

    struct Expected {
        const wchar_t* name;
        std::wstring value;
    };
    const Expected table[] = {
        {L"ProductName", L"Qel Papertwine"},
        {L"FileDescription", L"Qel Papertwine - FreeFrame GL 2.1 effect plugin (plugin id QP11)"},
        {L"FileVersion", L"1.0"},
        {L"ProductVersion", L"1.0"},
        {L"InternalName", L"QP11"},
        {L"OriginalFilename", L"QelPapertwine.dll"},
    };
    for (const Expected& e : table)
        EXPECT_EQ(text(e.name), e.value) << std::string(e.value.begin(), e.value.end());
}

}  // namespace
