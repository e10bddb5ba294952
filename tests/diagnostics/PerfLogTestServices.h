// Stand-ins for what the performance log reaches outside itself: a clock the test sets, an
// environment and file system held in maps, and GPU timestamps the test decides.
#pragma once

#include "diagnostics/PerformanceLog.h"
#include "diagnostics/PlatformFiles.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace perftest {

// The public fields are both the script and the record: a test sets the clock, variables and
// folders, runs the log, then reads the counters and the appended text. Nothing touches the real
// machine, and time stands still until the test changes it.
class FakeSystem : public fx::PerfLogSystem {
public:
    double now = 0.0;
    std::map<std::string, std::string> environment;
    std::string documents;
    std::set<std::string> existingPaths;     // files and folders whose status can be read
    std::set<std::string> writableFolders;   // "" stands for the current directory
    std::map<std::string, std::string> appended;
    std::string localTime = "2024-05-06 07:08:09";
    std::string pluginName = "Qel Papertwine";
    int switchLookups = 0;     // how often "FX_PERF" was asked for
    int documentsLookups = 0;

    double MonotonicSeconds() override { return now; }
    std::optional<std::string> Environment(const char* name) override
    {
        // Counted before the lookup, so a question about an unset variable counts too.
        if (std::string(name) == "FX_PERF")
            ++switchLookups;
        const auto found = environment.find(name);
        // A variable set to an empty string is still returned as present; only a missing entry
        // gives nullopt.
        return found == environment.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    std::string DocumentsFolder() override
    {
        ++documentsLookups;
        return documents;
    }
    // Paths match as exact strings, so a folder entered with its trailing separator is found only
    // when asked for with it.
    bool PathExists(const std::string& path) override { return existingPaths.count(path) != 0; }
    bool AppendToFile(const std::string& path, const std::string& text) override
    {
        const size_t separator = path.find_last_of(fx::kPathSeparator);
        // The folder keeps its trailing separator, as the entries of writableFolders must; a bare
        // "perf.log" has none and yields "", the current directory.
        const std::string folder = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
        // A refused write leaves no entry in appended, so a test can tell a lost line from an
        // empty file.
        if (!writableFolders.count(folder))
            return false;
        appended[path] += text;
        return true;
    }
    std::string LocalTimeText() override { return localTime; }
    std::string PluginName() override { return pluginName; }

    // The lines appended to one file.
    std::vector<std::string> linesOf(const std::string& path) const
    {
        std::vector<std::string> lines;
        const auto found = appended.find(path);
        if (found == appended.end())
            return lines;
        size_t start = 0;
        // Each line keeps its line feed: "a\nb\n" gives "a\n" and "b\n" and leaves start at 4, the
        // size of the text. Text after the last line feed is not returned but fails the
        // expectation below.
        for (size_t end; (end = found->second.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(found->second.substr(start, end + 1 - start));
        EXPECT_EQ(start, found->second.size()) << "a line without its line feed";
        return lines;
    }
};

// Models a GPU whose clock moves only when the test changes gpuNow. Record copies that clock under
// the query's name, and the result can be read once resultsReady allows it, so a test can hold
// results in flight for as long as it likes.
class FakeTimestamps : public fx::TimestampQueries {
public:
    uint64_t gpuNow = 1'000'000'000;  // what the next Record stores, in nanoseconds
    bool resultsReady = true;
    std::set<uint32_t> live;
    std::map<uint32_t, uint64_t> recorded;
    int generated = 0, deleted = 0, records = 0;

    void Generate(uint32_t* names, int count) override
    {
        for (int i = 0; i < count; ++i) {
            // Names are not reused after Delete, so a stale name fails the checks on live instead
            // of hitting a newer query.
            names[i] = nextName_++;
            live.insert(names[i]);
        }
        generated += count;
    }
    void Delete(const uint32_t* names, int count) override
    {
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(live.erase(names[i]), 1u) << "deleting query " << names[i] << " that does not exist";
        deleted += count;
    }
    void Record(uint32_t name) override
    {
        EXPECT_TRUE(live.count(name)) << "timestamp into query " << name << " that does not exist";
        // Recording into the same name again replaces its earlier time.
        recorded[name] = gpuNow;
        ++records;
    }
    // Needs both: a query that was never recorded stays unavailable even while resultsReady is
    // true.
    bool ResultAvailable(uint32_t name) override { return resultsReady && recorded.count(name); }
    uint64_t ResultNanoseconds(uint32_t name) override
    {
        // A failed expectation does not stop the call; a name never recorded then reads as 0.
        EXPECT_TRUE(ResultAvailable(name)) << "result of query " << name << " read before it is ready";
        return recorded[name];
    }

private:
    // Starts at 1 because GL does not use 0 as a query name.
    uint32_t nextName_ = 1;
};

}  // namespace perftest
