/*
 * Turns the guide's JSON text into a GuideContent in one pass, scenes before parameters, because
 * each parameter is checked against the scenes already stored. A running label says which entry is
 * being read, and both the explicit checks and the JSON library's exceptions put it in front of
 * their message. Entries stored before a failure stay in *guide, so its contents count only when
 * true is returned.
 */
#include "GuideContent.h"

#include <nlohmann/json.hpp>

namespace qpguide {
namespace {

using nlohmann::json;

// Values must be JSON strings, numbers included: "0.5" is taken, a bare 0.5 throws, and
// parseGuideContent turns that into its error.
std::vector<std::pair<std::string, std::string>> settingsOf(const json& object)
{
    std::vector<std::pair<std::string, std::string>> settings;
    for (const auto& [name, value] : object.items())
        settings.emplace_back(name, value.get<std::string>());
    return settings;
}

}  // namespace

bool parseGuideContent(const std::string& text, GuideContent* guide, std::string* error)
{
    // Every field is read with its type checked; what does not fit names the field.
    std::string where = "the guide";
    try {
        const json root = json::parse(text);
        guide->intro = root.at("intro").get<std::string>();
        for (const auto& [name, scene] : root.at("scenes").items()) {
            where = "scene \"" + name + "\"";
            Scene s;
            s.input = scene.at("input").get<std::string>();
            // value() falls back to the default only when the key is absent; a key that is present
            // with an unsuitable type still throws.
            s.start = scene.value("start", 0.0);
            s.frames = scene.value("frames", 1);
            s.size = scene.at("size").get<std::string>();
            s.key = scene.value("key", std::string());
            s.settings = settingsOf(scene.value("settings", json::object()));
            if (s.frames < 1) {
                *error = where + ": frames must be at least 1";
                return false;
            }
            guide->scenes[name] = std::move(s);
        }
        for (const auto& [name, entry] : root.at("parameters").items()) {
            where = "parameter \"" + name + "\"";
            ParameterEntry e;
            e.text = entry.at("text").get<std::string>();
            e.scene = entry.at("scene").get<std::string>();
            e.values = entry.at("values").get<std::vector<std::string>>();
            e.settings = settingsOf(entry.value("settings", json::object()));
            // makeStrip later looks the scene up with at(), so an unknown name has to be stopped
            // here.
            if (!guide->scenes.count(e.scene)) {
                *error = where + ": no scene named \"" + e.scene + "\"";
                return false;
            }
            if (e.values.size() < 2 || e.values.size() > 5) {
                *error = where + ": a strip shows two to five values, not " + std::to_string(e.values.size());
                return false;
            }
            guide->parameters[name] = std::move(e);
        }
    } catch (const json::exception& failure) {
        *error = where + ": " + failure.what();
        return false;
    }
    return true;
}

}  // namespace qpguide
