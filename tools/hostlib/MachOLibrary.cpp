/*
 * Opens a Mach-O plugin, given as a bare file or a .bundle directory, as a DynamicLibrary. A path
 * is first resolved to the executable inside the bundle, which is then read whole, parsed and
 * turned into a loaded image. Libraries opened from the same file share one image through a table
 * of weak pointers, and one mutex covers lookup, loading and release.
 */
#include "MachOLibrary.h"

#include "macho/LoadError.h"
#include "macho/MachOFormat.h"
#include "macho/MachOImage.h"
#include "macho/MachOLoadedImage.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <regex>

namespace hostlib {

namespace fs = std::filesystem;

namespace {

bool startsLikeMachO(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    unsigned char bytes[4] = {};
    if (!stream.read(reinterpret_cast<char*>(bytes), sizeof bytes))
        return false;
    // Fat headers are stored big-endian and thin ones, on these CPUs, little-endian, so the same
    // four bytes are read both ways: CA FE BA BE matches as big-endian, CF FA ED FE as
    // little-endian.
    const uint32_t bigEndian = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
    uint32_t littleEndian;
    std::memcpy(&littleEndian, bytes, sizeof littleEndian);
    return bigEndian == macho::kFatMagic || bigEndian == macho::kFatMagic64 || littleEndian == macho::kMagic64
        || littleEndian == macho::kMagic32;
}

std::string bundleExecutableName(const fs::path& bundle)
{
    std::ifstream plist(bundle / "Contents" / "Info.plist");
    const std::string text((std::istreambuf_iterator<char>(plist)), std::istreambuf_iterator<char>());
    static const std::regex executable(R"(<key>\s*CFBundleExecutable\s*</key>\s*<string>\s*([^<]+?)\s*</string>)");
    std::smatch match;
    if (std::regex_search(text, match, executable))
        return match[1];
    // Also reached when Info.plist is missing, since the text is then empty: "Foo.bundle" gives
    // "Foo".
    return bundle.stem().string();
}

std::vector<uint8_t> readWhole(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        throw macho::LoadError("cannot open " + path);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

// Loaded images by file, shared while any MachOLibrary holds one.
std::mutex imagesMutex;
// Weak, so the table never keeps an image alive; an expired entry stays until the next open of
// that file replaces it.
std::map<fs::path, std::weak_ptr<macho::LoadedImage>> images;

}  // namespace

bool MachOLibrary::isMachO(const std::string& path)
{
    std::error_code failure;
    fs::path given(path);
    // With a trailing slash the last component is empty, and so would be the extension tested
    // below.
    if (given.filename().empty())
        given = given.parent_path();  // "NAME.bundle/"
    if (fs::is_directory(given, failure))
        return given.extension() == ".bundle";
    return fs::is_regular_file(given, failure) && startsLikeMachO(given);
}

std::string MachOLibrary::executableOf(const std::string& path)
{
    fs::path given(path);
    std::error_code failure;
    // A missing path also comes back unchanged, so open reports it when reading fails.
    if (!fs::is_directory(given, failure))
        return path;
    if (given.filename().empty())
        given = given.parent_path();
    return (given / "Contents" / "MacOS" / bundleExecutableName(given)).string();
}

std::unique_ptr<DynamicLibrary> MachOLibrary::open(const std::string& path, std::string* error)
{
    const std::string executable = executableOf(path);
    std::error_code failure;
    // Canonical, so that a symlink or a relative spelling of the same file finds the same image.
    const fs::path key = fs::weakly_canonical(executable, failure);
    // Held through the load, so two threads opening one file cannot both load it.
    std::lock_guard<std::mutex> lock(imagesMutex);
    std::shared_ptr<macho::LoadedImage> image = images[key].lock();
    if (!image) {
        try {
            image = std::make_shared<macho::LoadedImage>(
                macho::parseMachO(readWhole(executable), macho::kCpuTypeX86_64, executable), executable);
        } catch (const std::exception& problem) {
            if (error)
                *error = "cannot load " + path + " (" + problem.what() + ")";
            return nullptr;
        }
        images[key] = image;
        // As the native loader keeps a library mapped for the leak checker (DynamicLibrary.cpp).
        if (std::getenv("QP_HOSTLIB_KEEP_LOADED")) {
            // A strong reference here keeps the weak entry from expiring, so later opens reuse
            // this image.
            static std::vector<std::shared_ptr<macho::LoadedImage>> keptLoaded;
            keptLoaded.push_back(image);
        }
    }
    return std::unique_ptr<DynamicLibrary>(new MachOLibrary(std::move(image), path));
}

MachOLibrary::MachOLibrary(std::shared_ptr<macho::LoadedImage> image, std::string path)
    : DynamicLibrary(std::move(path)), image_(std::move(image))
{
}

MachOLibrary::~MachOLibrary()
{
    // Releasing under the lock lets the last owner finish tearing the image down before open can
    // see the expired entry and load a second copy.
    std::lock_guard<std::mutex> lock(imagesMutex);
    image_.reset();
}

void* MachOLibrary::symbol(const char* name) const { return image_->symbol(name); }

}  // namespace hostlib
