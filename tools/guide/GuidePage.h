// The parameter guide as the plugin reports its parameters: the guide file (parameters.json) is checked against the
// plugin's own table, and the Markdown page is written from both.
#pragma once

#include "GuideContent.h"

#include "hostlib/PluginBinary.h"

#include <string>
#include <vector>

namespace qpguide {

// Everything in the guide file that does not fit the plugin: a parameter without a description, a
// description of a parameter the plugin does not have, a value that is no label of an option
// or lies outside a range, a setting naming an unknown parameter. Empty when all fits.
std::vector<std::string> checkAgainstPlugin(const GuideContent& guide, const std::vector<hostlib::ParamInfo>& params);

// The page: an overview table, then a section per group (in the order the plugin lists them)
// with each parameter's sentence, range or options, default and its strip, whose image is
// `imageFolder`/<name>.jpg relative to the page.
std::string guideMarkdown(const GuideContent& guide, const std::vector<hostlib::ParamInfo>& params,
                          const std::string& imageFolder);

// "0.6", "1", "0.35": a range value as the guide prints it.
std::string formatValue(float value);

}  // namespace qpguide
