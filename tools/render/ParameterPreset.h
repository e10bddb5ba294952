// A look kept as a small JSON file: the plugin's identifier and parameter values by name.
//
//   {"plugin": "QP11", "parameters": {"Scope": "Person", "Inertia": 0.5, "Studio_3D": true}}
//
// Options are written as their label, switches as true/false, ranges and integers as numbers.
// Reading checks every entry against the table the plugin published and names each problem:
// unknown names, values of the wrong JSON type, numbers out of range, labels not offered, and a
// name given twice (also as its display name).
#pragma once

#include "AtomicOutput.h"
#include "OutputSparesInput.h"
#include "ParameterSettings.h"

#include "hostlib/PluginBinary.h"

#include <string>
#include <vector>

namespace qprender {

struct PresetReading {
    std::vector<ResolvedParameter> values;  // only when there is no problem
    std::vector<std::string> problems;  // one line each, in the file's order
    bool ok() const { return problems.empty(); }
    std::string describeProblems() const;  // the problems, one a line
};

// pluginId: the loaded plugin's 4-character identifier; a preset made for another is refused.
PresetReading parsePreset(
    const std::string& text, const std::vector<hostlib::ParamInfo>& table, const std::string& pluginId);
PresetReading readPresetFile(
    const std::string& path, const std::vector<hostlib::ParamInfo>& table, const std::string& pluginId);

// A preset sets every parameter: each settable one of the table, at the preset's value where it
// names one and at its default where it does not, so that a look never depends on what came before.
std::vector<ResolvedParameter> presetOverDefaults(
    const std::vector<hostlib::ParamInfo>& table, const std::vector<ResolvedParameter>& named);

// Every settable parameter of the table with values[i] as the value of table[i].
std::string presetText(
    const std::vector<hostlib::ParamInfo>& table, const std::vector<float>& values, const std::string& pluginId);
// Where Save may write: a .json name that an output may take (its folder exists, it is no folder
// and no device), never the input or the plugin of `files` nor one of `screenshots` (by any
// spelling or link), and over an existing file only when that is a preset this plugin loads: a
// video or a picture named by mistake is never replaced. False with a message otherwise.
bool planPresetFile(const std::string& name, const ProtectedFiles& files, const std::vector<std::string>& screenshots,
    const std::vector<hostlib::ParamInfo>& table, const std::string& pluginId, OutputPlan* plan, std::string* error);

// Writes the text beside the file first and renames it, so that a failed write leaves the old file.
bool writePresetFile(const std::string& path, const std::string& text, std::string* error);

}  // namespace qprender
