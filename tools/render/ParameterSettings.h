// Turns "--set NAME=VALUE" into the value a host sends with code 8, checked against the
// parameter table the plugin itself published, and prints that table as a host sees it.
#pragma once

#include "Options.h"

#include "hostlib/PluginBinary.h"

#include <string>
#include <vector>

namespace qprender {

struct ResolvedParameter {
    uint32_t index = 0;
    float value = 0.0f;  // a range value, or an option's element value
    std::string name;  // the parameter's name, for messages
    std::string label;  // the value as the user gave it, for messages
};

struct ParameterResolution {
    std::vector<ResolvedParameter> values;  // in the order given; a later one wins
    std::string error;  // empty when every assignment is valid
    bool ok() const { return error.empty(); }
};

// Names match the parameter name or its display name (exactly; otherwise ignoring case when
// that is unambiguous). Option parameters take one of their labels in the same way; range and
// integer parameters a number within their range; booleans on/off, true/false, yes/no or 1/0.
ParameterResolution resolveParameters(
    const std::vector<hostlib::ParamInfo>& table, const std::vector<ParameterAssignment>& assignments);

// Index into `table` of the parameter called `name` (its name or display name; exactly, else
// ignoring case when that is unambiguous): -1 when there is none, -2 when it is ambiguous.
int findParameter(const std::vector<hostlib::ParamInfo>& table, const std::string& name);

// "option", "switch", "integer", "text", "file", "event" or "range".
std::string parameterKind(const hostlib::ParamInfo& p);
// Whether a value can be sent for it with code 8 (not text, file, event or buffer).
bool settableParameter(const hostlib::ParamInfo& p);
// A value as resolveParameters takes it back: an option's label, on/off, or the number.
std::string formatParameterValue(const hostlib::ParamInfo& p, float value);
// The value of option i: the one the plugin declares, or i where it declares none.
float optionValue(const hostlib::ParamInfo& p, size_t i);

// One line per parameter: index, name, display name, kind, range or labels, default.
std::string describeParameterTable(const std::vector<hostlib::ParamInfo>& table);

}  // namespace qprender
