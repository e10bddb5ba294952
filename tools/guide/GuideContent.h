// What the parameter guide says and shows of each parameter, read from parameters.json: a
// sentence, the values its strip of renders shows, and the scene they are rendered in. The
// names, ranges, defaults, labels and groups come from the plugin itself, never from here.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace qpguide {

// Footage and settings shared by several strips.
struct Scene {
    std::string input;       // a file in the footage folder
    double start = 0;        // seconds into the clip
    int frames = 1;          // the strip shows the last one
    std::string size;        // output "WxH" for qp-render
    std::string key;         // qp-render's --key, or empty
    std::vector<std::pair<std::string, std::string>> settings;  // NAME=VALUE, in order
};

struct ParameterEntry {
    std::string text;        // one or two sentences on what it does
    std::string scene;       // a key of GuideContent::scenes
    std::vector<std::string> values;  // numbers for ranges, labels for options
    std::vector<std::pair<std::string, std::string>> settings;  // on top of the scene's
};

struct GuideContent {
    std::string intro;
    std::map<std::string, Scene> scenes;
    std::map<std::string, ParameterEntry> parameters;  // by the plugin's parameter name
};

// Parses the JSON text; false with *error naming what is wrong and where.
bool parseGuideContent(const std::string& json, GuideContent* guide, std::string* error);

}  // namespace qpguide
