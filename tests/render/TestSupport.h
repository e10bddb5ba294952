// What the qp-render tests share: a scratch folder per test, small file helpers, and readable
// names for table-driven cases.
#pragma once

#include <string>
#include <vector>

namespace qprender::test {

// A fresh folder under $TMPDIR (or /tmp) for one test, removed with everything in it afterwards.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Names in a folder, sorted, without "." and ".."; empty when it cannot be read.
std::vector<std::string> folderEntries(const std::string& path);
bool pathExists(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);

// A whole, valid PNG of one transparent pixel.
std::string tinyPng();

// A small file system of its own (tmpfs) mounted on a fresh folder, in a mount namespace private
// to this test process, so that nothing outside the process ever sees it and it goes when the
// process ends. It needs root or unprivileged user namespaces; available() says whether it is
// there (a test skips otherwise). fill() leaves only `bytesLeft` free.
class SmallDisk {
public:
    explicit SmallDisk(size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool available() const { return mounted_; }
    const std::string& whyNot() const { return whyNot_; }
    const std::string& path() const { return folder_.path(); }
    std::string operator/(const std::string& name) const { return folder_ / name; }
    // Writes a filler file until no more than bytesLeft are free.
    void fill(size_t bytesLeft);

private:
    TempFolder folder_;
    bool mounted_ = false;
    std::string whyNot_;
};

// A program run to its end with its standard error kept (standard input and output closed).
struct ProgramRun {
    int status = -1;  // exit status, 128 + signal when a signal ended it
    std::string errors;
};
ProgramRun runProgram(const std::vector<std::string>& argv);

// The text with anything but letters and digits turned into '_' ("Render_Scale_50_"): safe in
// test names and in the CTest names made from them.
std::string plainText(const std::string& text);
// A case name for a parameterised test: its index, then the plain text ("3_Render_Scale_50_").
std::string caseName(size_t index, const std::string& text);

}  // namespace qprender::test
