/*
 * Checks names and values given as text against a plugin's parameter table and turns them into
 * floats, and formats values and the table as text again. resolveParameters finds each parameter
 * by name, rejects kinds that take no value, and passes the text to the resolver for an option, a
 * switch or a number. Those resolvers return an error text, empty on success, and set the float
 * only then. The first error ends the whole resolution. The functions keep no state between calls.
 */
#include "ParameterSettings.h"

#include "NumberParsing.h"

#include "hostlib/HostABI.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace qprender {

namespace {

namespace param_type = hostlib::param_type;

std::string lowerCase(std::string text)
{
    // tolower is defined only for unsigned char values and EOF, so without the cast a negative
    // char, as in UTF-8 text, would be undefined behaviour.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string quotedList(const std::vector<std::string>& items)
{
    std::string list;
    for (size_t i = 0; i < items.size(); ++i)
        list += (i ? ", " : "") + quoted(items[i]);
    return list;
}

std::string number(float value)
{
    // %g keeps six significant digits, which suits messages and the printed table. Text that must
    // read back exactly comes from formatParameterValue instead.
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// Index of the one candidate equal to `wanted`: exact first, then ignoring case. -1 when none,
// -2 when several differ only in case.
template <typename Candidates> int findUnique(const std::string& wanted, size_t count, Candidates candidatesOf)
{
    // The exact pass runs over all candidates first, so names that differ only in case stay
    // reachable: with "Blur" and "blur", "blur" gives index 1, while "BLUR" matches both in the
    // second pass and gives -2.
    for (size_t i = 0; i < count; ++i)
        for (const std::string& candidate : candidatesOf(i))
            if (candidate == wanted)
                return static_cast<int>(i);
    int found = -1;
    const std::string lowered = lowerCase(wanted);
    for (size_t i = 0; i < count; ++i) {
        for (const std::string& candidate : candidatesOf(i)) {
            if (lowerCase(candidate) != lowered)
                continue;
            // Two matches at the same index are one parameter whose name and display name differ
            // only in case, which is not ambiguous.
            if (found >= 0 && found != static_cast<int>(i))
                return -2;
            found = static_cast<int>(i);
        }
    }
    return found;
}

bool parseNumber(const std::string& text, float* value)
{
    // Narrowing happens before resolveRange compares, so the limits are tested float against
    // float. With a maximum of 0.7f, which is about 0.69999999, the text "0.7" passes, although
    // the double 0.7 lies above it.
    const auto parsed = parseFiniteNumber(text);
    if (parsed)
        *value = static_cast<float>(*parsed);
    return parsed.has_value();
}

std::string resolveOption(const hostlib::ParamInfo& p, const std::string& label, float* value)
{
    const int element = findUnique(
        label, p.elementNames.size(), [&](size_t i) { return std::vector<std::string>{p.elementNames[i]}; });
    // Covers both -1 and -2, so a label that is ambiguous by case is answered with the list of
    // options as well.
    if (element < 0)
        return quoted(p.name) + " has no option " + quoted(label) + "; its options are " + quotedList(p.elementNames);
    // The result is the option's element value, which need not be its position in the list.
    const size_t i = static_cast<size_t>(element);
    *value = optionValue(p, i);
    return {};
}

std::string resolveRange(const hostlib::ParamInfo& p, const std::string& text, float* value)
{
    const bool integer = p.type == param_type::kInteger;
    float parsed = 0.0f;
    // The tests run left to right, so the range is looked at only when the text was a number. Both
    // limits are allowed, and an integer parameter also needs a value equal to its floor: 3
    // passes, 2.5 does not.
    const bool valid = parseNumber(text, &parsed) && parsed >= p.minimum && parsed <= p.maximum
        && (!integer || std::floor(parsed) == parsed);
    if (!valid)
        return quoted(p.name) + " takes " + (integer ? "a whole number" : "a number") + " from " + number(p.minimum)
            + " to " + number(p.maximum) + ", not " + quoted(text);
    *value = parsed;
    return {};
}

std::string resolveBoolean(const hostlib::ParamInfo& p, const std::string& text, float* value)
{
    // Words are compared, not numbers: "ON" and "1" are accepted, "1.0" is refused.
    const std::string word = lowerCase(text);
    if (word == "on" || word == "true" || word == "yes" || word == "1")
        *value = 1.0f;
    else if (word == "off" || word == "false" || word == "no" || word == "0")
        *value = 0.0f;
    else
        return quoted(p.name) + " is a switch: on or off, not " + quoted(text);
    return {};
}

}  // namespace

std::string parameterKind(const hostlib::ParamInfo& p)
{
    switch (p.type) {
    case param_type::kOption:
        return "option";
    case param_type::kBoolean:
        return "switch";
    case param_type::kInteger:
        return "integer";
    case param_type::kText:
        return "text";
    case param_type::kFile:
        return "file";
    case param_type::kEvent:
        return "event";
    default:
        return "range";
    }
}

bool settableParameter(const hostlib::ParamInfo& p)
{
    return p.type != param_type::kText && p.type != param_type::kFile && p.type != param_type::kEvent
        && p.type != param_type::kBuffer;
}

int findParameter(const std::vector<hostlib::ParamInfo>& table, const std::string& name)
{
    return findUnique(name, table.size(), [&](size_t i) {
        // An empty display name is left out, or an empty name would match a parameter that has
        // none.
        std::vector<std::string> names{table[i].name};
        if (!table[i].displayName.empty())
            names.push_back(table[i].displayName);
        return names;
    });
}

float optionValue(const hostlib::ParamInfo& p, size_t i)
{
    // With three options and declared values {5, 10}, option 1 gives 10 and option 2, which has
    // none declared, gives 2.
    return i < p.elementValues.size() ? p.elementValues[i] : static_cast<float>(i);
}

std::string formatParameterValue(const hostlib::ParamInfo& p, float value)
{
    if (p.type == param_type::kOption) {
        // Comparing floats exactly works here because resolveOption takes its values from the same
        // optionValue. A value that belongs to no option falls through and is printed as a number.
        for (size_t i = 0; i < p.elementNames.size(); ++i)
            if (optionValue(p, i) == value)
                return p.elementNames[i];
    }
    if (p.type == param_type::kBoolean)
        return value != 0.0f ? "on" : "off";
    // Nine significant digits bring a float back exactly.
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

ParameterResolution resolveParameters(
    const std::vector<hostlib::ParamInfo>& table, const std::vector<ParameterAssignment>& assignments)
{
    ParameterResolution resolution;
    // One bad assignment refuses them all: the caller gets no half-applied list.
    const auto refuse = [&resolution](std::string error) {
        // Drops the values resolved before the bad assignment.
        resolution.values.clear();
        resolution.error = std::move(error);
        return resolution;
    };
    for (const ParameterAssignment& assignment : assignments) {
        const int found = findParameter(table, assignment.name);
        if (found == -2)
            return refuse("parameter name " + quoted(assignment.name)
                + " is ambiguous when case is ignored; write it exactly (see --list-params)");
        if (found < 0)
            return refuse("unknown parameter " + quoted(assignment.name) + " (see --list-params)");
        const hostlib::ParamInfo& p = table[static_cast<size_t>(found)];
        float value = 0.0f;
        std::string error;
        // Must come first: the last branch takes every type not named before it as a number, so a
        // text or file parameter would otherwise reach resolveRange.
        if (!settableParameter(p))
            error = quoted(p.name) + " is a " + parameterKind(p) + " parameter, which cannot be set from the command line";
        else if (p.type == param_type::kOption)
            error = resolveOption(p, assignment.value, &value);
        else if (p.type == param_type::kBoolean)
            error = resolveBoolean(p, assignment.value, &value);
        else
            error = resolveRange(p, assignment.value, &value);
        if (!error.empty())
            return refuse(error);
        // The index passed on is the table entry's own p.index, not the position found in the
        // table. A parameter assigned twice yields two entries, in the order given.
        resolution.values.push_back({p.index, value, p.name, assignment.value});
    }
    return resolution;
}

std::string describeParameterTable(const std::vector<hostlib::ParamInfo>& table)
{
    std::string text;
    char line[160];
    std::snprintf(
        line, sizeof line, "%-5s %-16s %-16s %-7s %s\n", "index", "name", "display name", "kind", "values (default)");
    text += line;
    for (const hostlib::ParamInfo& p : table) {
        std::string values;
        if (p.type == param_type::kOption) {
            const size_t selected = static_cast<size_t>(
                std::find(p.elementValues.begin(), p.elementValues.end(), p.defaultValue) - p.elementValues.begin());
            values = quotedList(p.elementNames) + " ("
                + (selected < p.elementNames.size() ? quoted(p.elementNames[selected]) : number(p.defaultValue)) + ")";
        } else if (p.type == param_type::kText || p.type == param_type::kFile) {
            values = "(" + quoted(p.defaultText) + ")";
        } else if (p.type == param_type::kBoolean) {
            values = std::string("on/off (") + (p.defaultValue != 0.0f ? "on" : "off") + ")";
        } else {
            values = number(p.minimum) + " .. " + number(p.maximum) + " (" + number(p.defaultValue) + ")";
        }
        // Only the fixed columns go through the 160-byte buffer, where snprintf cuts what does not
        // fit. The values are appended as a string, so a long list of options comes out whole.
        std::snprintf(line, sizeof line, "%5u %-16s %-16s %-7s ", p.index, p.name.c_str(), p.displayName.c_str(),
            parameterKind(p).c_str());
        text += line + values + "\n";
    }
    return text;
}

}  // namespace qprender
