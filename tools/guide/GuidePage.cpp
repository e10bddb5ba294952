/*
 * Checks the parsed guide against the plugin's parameter table and writes the Markdown page from
 * the two. The check has to come first and come back empty: guideMarkdown fetches each parameter's
 * entry with at(), which throws for a parameter the guide does not describe. Both sides format
 * numbers through formatValue, so a limit quoted in a complaint reads the same as the range on the
 * page.
 */
#include "GuidePage.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <sstream>

namespace qpguide {
namespace {

// Accepts the internal or the display name, and the first match in table order wins. The pointer
// leads into `params`, so it holds only while that vector is left unchanged.
const hostlib::ParamInfo* findParam(const std::vector<hostlib::ParamInfo>& params, const std::string& name)
{
    for (const hostlib::ParamInfo& p : params)
        if (p.name == name || p.displayName == name)
            return &p;
    return nullptr;
}

bool isOption(const hostlib::ParamInfo& p) { return p.type == hostlib::param_type::kOption; }

// Empty when `value` suits the parameter, else what is wrong with it.
std::string valueProblem(const hostlib::ParamInfo& p, const std::string& value)
{
    // Options are compared by their exact label, so case and spaces count.
    if (isOption(p)) {
        if (std::find(p.elementNames.begin(), p.elementNames.end(), value) == p.elementNames.end())
            return "\"" + value + "\" is not one of its options";
        return "";
    }
    float number = 0;
    const auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The whole text has to be consumed: for "0.5x" the conversion succeeds but stops at the x,
    // and the value is refused. An empty text or one with a leading space fails outright.
    if (failure != std::errc() || end != value.data() + value.size())
        return "\"" + value + "\" is not a number";
    // Both ends of the range are allowed values.
    if (number < p.minimum || number > p.maximum)
        return value + " lies outside " + formatValue(p.minimum) + " .. " + formatValue(p.maximum);
    return "";
}

void checkSettings(const std::vector<std::pair<std::string, std::string>>& settings, const std::string& where,
                   const std::vector<hostlib::ParamInfo>& params, std::vector<std::string>* problems)
{
    // A problem does not end the loop, so one run reports every setting that does not fit.
    for (const auto& [name, value] : settings) {
        const hostlib::ParamInfo* p = findParam(params, name);
        if (!p)
            problems->push_back(where + ": the plugin has no parameter \"" + name + "\"");
        else if (const std::string problem = valueProblem(*p, value); !problem.empty())
            problems->push_back(where + ": " + name + " " + problem);
    }
}

std::string defaultText(const hostlib::ParamInfo& p)
{
    if (isOption(p)) {
        // An option's default is an index into its labels: with labels A and B, a default of 1
        // gives "B", and an index past the end gives a question mark.
        const size_t index = static_cast<size_t>(p.defaultValue);
        return index < p.elementNames.size() ? "\"" + p.elementNames[index] + "\"" : "?";
    }
    return formatValue(p.defaultValue);
}

std::string valuesText(const hostlib::ParamInfo& p)
{
    if (!isOption(p))
        return formatValue(p.minimum) + " – " + formatValue(p.maximum);
    std::string labels;
    // The separator carries the opening quote of the next label, so A and B become "A", "B" with
    // no comma at either end.
    for (size_t i = 0; i < p.elementNames.size(); ++i)
        labels += (i ? ", \"" : "\"") + p.elementNames[i] + "\"";
    return labels;
}

std::string displayNameOf(const hostlib::ParamInfo& p) { return p.displayName.empty() ? p.name : p.displayName; }

// GitHub-style heading anchors: lower case, spaces to dashes, other punctuation dropped.
std::string anchorOf(const std::string& heading)
{
    std::string anchor;
    // For example, "Edge Width (px)" becomes "edge-width-px": the space turns into a dash and the
    // parentheses vanish. The cast to unsigned char is needed because isalnum and tolower are
    // undefined for negative char values.
    for (char c : heading) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            anchor += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (c == ' ' || c == '-')
            anchor += '-';
        else if (c == '_')
            anchor += '_';
    }
    return anchor;
}

}  // namespace

std::string formatValue(float value)
{
    char text[32];
    // %g keeps six significant digits and drops trailing zeros, so the float nearest to 0.6 prints
    // as "0.6" and not with its binary remainder.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::vector<std::string> checkAgainstPlugin(const GuideContent& guide, const std::vector<hostlib::ParamInfo>& params)
{
    std::vector<std::string> problems;
    // Looks only for the internal name, the key that guideMarkdown uses as well.
    for (const hostlib::ParamInfo& p : params)
        if (!guide.parameters.count(p.name))
            problems.push_back("parameter \"" + p.name + "\" has no description in the guide");
    for (const auto& [name, entry] : guide.parameters) {
        const hostlib::ParamInfo* p = findParam(params, name);
        // findParam also matches display names, but the page and the image files go by the
        // internal name, so a guide entry filed under a display name is refused here.
        if (!p || p->name != name) {
            problems.push_back("the guide describes \"" + name + "\", which the plugin does not have");
            continue;
        }
        for (const std::string& value : entry.values)
            if (const std::string problem = valueProblem(*p, value); !problem.empty())
                problems.push_back("parameter \"" + name + "\": " + problem);
        // Three values at least, unless the parameter has only two options to show.
        const size_t fewest = isOption(*p) ? std::min<size_t>(3, p->elementNames.size()) : 3;
        // The parser already lets two values through. For a range that is refused here, while an
        // option with two labels gets min(3, 2) = 2 and passes.
        if (entry.values.size() < fewest)
            problems.push_back("parameter \"" + name + "\": its strip shows " + std::to_string(entry.values.size()) +
                               " values, fewer than " + std::to_string(fewest));
        checkSettings(entry.settings, "parameter \"" + name + "\"", params, &problems);
    }
    // Scenes are checked on their own, so a bad setting is reported once per scene and not once
    // for each parameter that uses it.
    for (const auto& [name, scene] : guide.scenes)
        checkSettings(scene.settings, "scene \"" + name + "\"", params, &problems);
    return problems;
}

std::string guideMarkdown(const GuideContent& guide, const std::vector<hostlib::ParamInfo>& params,
                          const std::string& imageFolder)
{
    // Groups are kept in order of first appearance, and a group whose parameters are scattered
    // through the table still gets a single section.
    std::vector<std::string> groups;
    for (const hostlib::ParamInfo& p : params)
        if (std::find(groups.begin(), groups.end(), p.group) == groups.end())
            groups.push_back(p.group);

    std::ostringstream md;
    md << "# Parameters\n\n" << guide.intro << "\n\n";
    md << "| parameter | group | values | default |\n|---|---|---|---|\n";
    // The link only works because the heading further down is written from the same displayNameOf
    // text that the anchor is derived from.
    for (const hostlib::ParamInfo& p : params)
        md << "| [" << displayNameOf(p) << "](#" << anchorOf(displayNameOf(p)) << ") | " << p.group << " | "
           << valuesText(p) << " | " << defaultText(p) << " |\n";

    for (const std::string& group : groups) {
        md << "\n## " << (group.empty() ? "Other" : group) << "\n";
        for (const hostlib::ParamInfo& p : params) {
            if (p.group != group)
                continue;
            const ParameterEntry& entry = guide.parameters.at(p.name);
            md << "\n### " << displayNameOf(p) << "\n\n";
            md << entry.text << "\n\n";
            md << "`" << p.name << "`: " << (isOption(p) ? "options " : "") << valuesText(p) << ", default "
               << defaultText(p) << ".\n\n";
            std::string shown;
            // Values 0, 0.5 and 1 become "0 · 0.5 · 1", which serves as both the image's
            // alternative text and its caption.
            for (size_t i = 0; i < entry.values.size(); ++i)
                shown += (i ? " · " : "") + entry.values[i];
            md << "![" << displayNameOf(p) << " at " << shown << "](" << imageFolder << "/" << p.name << ".jpg)\n";
            md << "*Left to right, row by row: " << shown << ".*\n";
        }
    }
    return md.str();
}

}  // namespace qpguide
