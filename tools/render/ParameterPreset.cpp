/*
 * Turns a preset's JSON text into checked parameter values, and writes such text back over a file.
 * On the way in, readPresetFile loads the bytes, parsePreset checks each entry against the
 * plugin's table and resolves it as --set would, and presetOverDefaults fills in what was not
 * named. Problems are collected, and a single one withholds the values. On the way out,
 * planPresetFile has to approve the name before writePresetFile is called, because the writer
 * repeats none of its checks.
 */
#include "ParameterPreset.h"

#include "FileNames.h"

#include "hostlib/HostABI.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

namespace qprender {

namespace {

// Entries keep the file's order: problems are named in it, and Save writes the table's order.
using Json = nlohmann::ordered_json;
namespace param_type = hostlib::param_type;

std::string jsonTypeName(const Json& value)
{
    if (value.is_boolean())
        return "true/false";
    if (value.is_number())
        return "a number";
    if (value.is_string())
        return "a text";
    if (value.is_null())
        return "null";
    return value.is_array() ? "a list" : "an object";
}

// What a value must be in the file, and its text as resolveParameters takes it.
std::string entryText(const hostlib::ParamInfo& p, const Json& value, std::string* text)
{
    // Only the JSON type is checked here; ranges and labels are left to resolveParameters, which
    // takes the text.
    const std::string name = "\"" + p.name + "\"";
    if (p.type == param_type::kOption) {
        if (!value.is_string())
            return name + " takes one of its labels as a text, not " + jsonTypeName(value);
        *text = value.get<std::string>();
    } else if (p.type == param_type::kBoolean) {
        // Stricter than --set: a 1 or a text "on" is refused in a file.
        if (!value.is_boolean())
            return name + " is a switch: true or false, not " + jsonTypeName(value);
        *text = value.get<bool>() ? "on" : "off";
    } else {
        if (!value.is_number())
            return name + " takes a number, not " + jsonTypeName(value);
        char number[40];
        // Seventeen significant digits carry a double through text unchanged: 0.5 becomes "0.5",
        // 0.1 becomes "0.10000000000000001".
        std::snprintf(number, sizeof number, "%.17g", value.get<double>());
        *text = number;
    }
    return {};
}

// The shortest decimal that reads back as the same float ("0.6", not 0.6000000238418579).
double shortestDecimal(float value)
{
    // For 0.25 one digit gives "0.2", which is another float, and two give "0.25", which is
    // returned. Nine digits are enough for any finite float, so only a NaN, which equals nothing,
    // reaches the return after the loop.
    for (int digits = 1; digits <= 9; ++digits) {
        char text[40];
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        const double decimal = std::strtod(text, nullptr);
        if (static_cast<float>(decimal) == value)
            return decimal;
    }
    return static_cast<double>(value);
}

// The JSON reader keeps only the last of two equal keys: the parser's callback sees each one,
// so that a name given twice is named instead of half of it silently dropped.
class DuplicateKeys {
public:
    // The parser calls this for each event. Keys of the document itself come at depth 1 and those
    // of an object directly inside it at depth 2, so topKey_ tells whether a repeated key is a
    // parameter.
    bool operator()(int depth, Json::parse_event_t event, Json& parsed)
    {
        if (event == Json::parse_event_t::object_start) {
            // One set for each object still open: the same key in two different objects is no
            // duplicate.
            open_.push_back({});
        } else if (event == Json::parse_event_t::object_end) {
            if (!open_.empty())
                open_.pop_back();
        } else if (event == Json::parse_event_t::key && !open_.empty() && parsed.is_string()) {
            const std::string key = parsed.get<std::string>();
            if (depth == 1)
                topKey_ = key;
            if (!open_.back().insert(key).second) {
                const bool parameter = depth == 2 && topKey_ == "parameters";
                problems_.push_back(std::string(parameter ? "parameter" : "entry") + " \"" + key
                    + "\" is given twice; give it once");
            }
        }
        return true;
    }
    const std::vector<std::string>& problems() const { return problems_; }

private:
    std::vector<std::set<std::string>> open_;
    std::string topKey_;
    std::vector<std::string> problems_;
};

}  // namespace

std::string PresetReading::describeProblems() const
{
    std::string text;
    for (const std::string& problem : problems)
        text += problem + "\n";
    return text;
}

// Malformed JSON or a missing "parameters" object ends the reading at once; a bad entry is noted
// and the next one is still checked, so that one run names them all.
PresetReading parsePreset(
    const std::string& text, const std::vector<hostlib::ParamInfo>& table, const std::string& pluginId)
{
    PresetReading reading;
    Json document;
    DuplicateKeys duplicates;
    try {
        // The parser takes its callback by value. std::ref makes it fill this object, whose
        // problems are read below, and not a copy.
        document = Json::parse(text, std::ref(duplicates));
    } catch (const Json::out_of_range& error) {
        // A number no float holds ("1e309") is valid JSON that the reader cannot take.
        const std::string what = error.what();
        // The library's message quotes the number, so the text from the first quote on is '1e309'
        // for that input.
        const size_t quote = what.find('\'');
        reading.problems.push_back("the preset holds a number beyond any parameter's range"
            + (quote == std::string::npos ? std::string() : ": " + what.substr(quote)));
        return reading;
    } catch (const Json::parse_error& error) {
        reading.problems.push_back("the preset is not valid JSON (at byte " + std::to_string(error.byte) + ")");
        return reading;
    } catch (const Json::exception&) {
        reading.problems.push_back("the preset is not valid JSON");
        return reading;
    }
    reading.problems = duplicates.problems();
    // The order of these tests matters: operator[] would throw on a document that is no object,
    // and would add a null entry for an absent key.
    if (!document.is_object() || !document.contains("parameters") || !document["parameters"].is_object()) {
        reading.problems.push_back("the preset has no \"parameters\" object");
        return reading;
    }
    for (const auto& [key, value] : document.items()) {
        // A file without "plugin" is accepted; the identifier is compared only where it is given.
        if (key == "plugin") {
            if (!value.is_string())
                reading.problems.push_back("\"plugin\" is the plugin's identifier as a text");
            else if (value.get<std::string>() != pluginId)
                reading.problems.push_back("the preset is for the plugin \"" + value.get<std::string>()
                    + "\", not for \"" + pluginId + "\"");
        } else if (key != "parameters") {
            reading.problems.push_back("unknown entry \"" + key + "\" (a preset holds \"plugin\" and \"parameters\")");
        }
    }
    std::vector<ResolvedParameter> values;
    std::map<int, std::string> named;  // parameter index: the name the file gave it first
    for (const auto& [name, value] : document["parameters"].items()) {
        const int found = findParameter(table, name);
        // Both failures are negative, so the ambiguous case has to be tested before the general
        // one.
        if (found == -2) {
            reading.problems.push_back("parameter name \"" + name + "\" is ambiguous when case is ignored");
            continue;
        }
        if (found < 0) {
            reading.problems.push_back("unknown parameter \"" + name + "\"");
            continue;
        }
        const hostlib::ParamInfo& p = table[static_cast<size_t>(found)];
        // DuplicateKeys compares spellings only. A parameter given once by its name and once by
        // its display name has two keys but one index, so the second insert fails here.
        if (const auto [earlier, first] = named.insert({found, name}); !first) {
            reading.problems.push_back("\"" + earlier->second + "\" and \"" + name + "\" both name the parameter \""
                + p.name + "\"; give it once");
            continue;
        }
        if (!settableParameter(p)) {
            reading.problems.push_back("\"" + p.name + "\" is a " + parameterKind(p) + " parameter, which a preset cannot set");
            continue;
        }
        std::string valueText;
        if (std::string problem = entryText(p, value, &valueText); !problem.empty()) {
            reading.problems.push_back(problem);
            continue;
        }
        // Resolved one at a time, so that a refused value does not hide problems in later entries.
        const ParameterResolution resolved = resolveParameters(table, {{p.name, valueText}});
        if (!resolved.ok()) {
            reading.problems.push_back(resolved.error);
            continue;
        }
        values.push_back(resolved.values.front());
    }
    if (reading.ok())
        reading.values = std::move(values);
    return reading;
}

// Matches by index, so a named value without a settable slot is dropped. With defaults A 0.5 and B
// 1 and a preset naming only B as 0.2, the result is A 0.5 and B 0.2, in the table's order.
std::vector<ResolvedParameter> presetOverDefaults(
    const std::vector<hostlib::ParamInfo>& table, const std::vector<ResolvedParameter>& named)
{
    std::vector<ResolvedParameter> every;
    for (const hostlib::ParamInfo& p : table)
        if (settableParameter(p))
            every.push_back({p.index, p.defaultValue, p.name, "the default"});
    for (const ResolvedParameter& value : named)
        for (ResolvedParameter& slot : every)
            if (slot.index == value.index)
                slot = value;
    return every;
}

PresetReading readPresetFile(
    const std::string& path, const std::vector<hostlib::ParamInfo>& table, const std::string& pluginId)
{
    std::error_code failure;
    // On Linux, opening a folder for reading can succeed and fail only at the first read, so
    // folders are told apart beforehand.
    if (std::filesystem::is_directory(path, failure)) {
        PresetReading reading;
        reading.problems.push_back("the preset " + path + " is a folder; give the preset's .json file");
        return reading;
    }
    // Cleared so that an older error is not reported, and saved right after opening, before
    // another call can change it. If it stays 0, the message gives no reason.
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    const int openError = errno;
    std::ostringstream content;
    if (file)
        content << file.rdbuf();
    if (!file || file.bad()) {
        PresetReading reading;
        reading.problems.push_back("cannot read the preset " + path
            + (openError != 0 ? std::string(": ") + std::strerror(openError) : std::string()));
        return reading;
    }
    PresetReading reading = parsePreset(content.str(), table, pluginId);
    // planPresetFile strips this prefix again, so both places must keep the same form.
    for (std::string& problem : reading.problems)
        problem = path + ": " + problem;
    return reading;
}

std::string presetText(
    const std::vector<hostlib::ParamInfo>& table, const std::vector<float>& values, const std::string& pluginId)
{
    Json parameters = Json::object();
    // Stops at the shorter list. A skipped parameter still advances i, because values has a slot
    // for every table entry, not just the settable ones.
    for (size_t i = 0; i < table.size() && i < values.size(); ++i) {
        const hostlib::ParamInfo& p = table[i];
        if (!settableParameter(p))
            continue;
        if (p.type == param_type::kOption)
            parameters[p.name] = formatParameterValue(p, values[i]);
        else if (p.type == param_type::kBoolean)
            parameters[p.name] = values[i] != 0.0f;
        else
            parameters[p.name] = shortestDecimal(values[i]);
    }
    Json document = Json::object();
    // Inserted first because ordered_json writes keys in insertion order.
    document["plugin"] = pluginId;
    document["parameters"] = std::move(parameters);
    return document.dump(2) + "\n";
}

bool planPresetFile(const std::string& name, const ProtectedFiles& files, const std::vector<std::string>& screenshots,
    const std::vector<hostlib::ParamInfo>& table, const std::string& pluginId, OutputPlan* plan, std::string* error)
{
    const std::string extension = lowerExtension(name);
    if (extension != "json") {
        *error = "a preset is a JSON file: its name ends in .json, not " + (name.empty() ? "\"\"" : name)
            + "; nothing was saved";
        return false;
    }
    // The preset's name is passed empty, which skips that check: saving over the preset the run
    // loaded is allowed, replacing its input or plugin is not.
    if (!planOtherFile(name, plan, error)
        || !checkOutputSparesReadFiles(*plan, files.input, files.inputKind, {"", files.read.plugin}, error))
        return false;
    for (const std::string& screenshot : screenshots) {
        if (!screenshot.empty() && namesTheSameFile(plan->finalPath, screenshot)) {
            *error = "the preset " + name + " is the screenshot " + screenshot + "; choose another name";
            return false;
        }
    }
    std::error_code failure;
    if (std::filesystem::exists(plan->finalPath, failure)) {
        // Read just as if it were to be loaded, so a preset for another plugin, or one with an
        // unknown parameter, is not replaced either.
        const PresetReading existing = readPresetFile(plan->finalPath, table, pluginId);
        if (!existing.ok()) {
            std::string why = existing.problems.front();
            // The message below already names the file. For "a.json" the prefix is 8 characters;
            // the folder and cannot-read messages do not start with it, hence the comparison.
            if (why.compare(0, plan->finalPath.size() + 2, plan->finalPath + ": ") == 0)
                why.erase(0, plan->finalPath.size() + 2);
            *error = name + " is there and is not a preset this plugin loads (" + why
                + "); Save replaces only a preset: choose another name, or move that file away";
            return false;
        }
    }
    return true;
}

bool writePresetFile(const std::string& path, const std::string& text, std::string* error)
{
    OutputPlan plan;
    plan.kind = OutputKind::OtherFile;
    plan.finalPath = path;
    std::string detail;
    auto output = AtomicOutput::begin(plan, &detail);
    if (!output) {
        *error = "cannot write " + path + ": " + detail;
        return false;
    }
    std::FILE* file = std::fopen(output->writePath().c_str(), "wb");
    const bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Kept before fclose, which may set errno itself. If fopen failed, this holds its reason.
    const int writeError = errno;
    // Closed even after a failed write. fclose flushes what is still buffered, so a full disk may
    // show only here, and commit has to wait for the result.
    const bool closed = file && std::fclose(file) == 0;
    if (!written || !closed) {
        *error = "cannot write " + path + ": " + std::strerror(written ? errno : writeError);
        return false;
    }
    return output->commit(error);
}

}  // namespace qprender
