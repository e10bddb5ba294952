/*
 * Builds an effect's fragment source from its own text and the framework's. The effect's main and
 * input coordinate are renamed first, then its body is joined between the library and the main
 * wrapper, and calls to certain built-in functions in the joined text are redirected to fx
 * versions. The defines go in front so that every later part can test them. All of this is plain
 * text matching, so comments in the shader are rewritten like code.
 */
#include "framework/ShaderAssembly.h"

#include <array>
#include <cstddef>
#include <utility>

namespace fx {
namespace {

struct CallRename {
    std::string_view oldName;
    std::string_view newName;
};

// Order matters only for log2/log: "log2" is handled by its own pair, and the "log" pair then
// sees "log" followed by '2', which is not a call.
constexpr std::array<CallRename, 7> kSafeCalls{{
    {"smoothstep", "fxSmoothstep"},
    {"normalize", "fxNormalize"},
    {"sqrt", "fxSqrt"},
    {"pow", "fxPow"},
    {"atan", "fxAtan"},
    {"log2", "fxLog2"},
    {"log", "fxLog"},
}};

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// A character that would make the name part of a longer identifier or a member access.
bool continuesIdentifier(char c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == '.' || c == '_'; }

// Decides by the neighbours of the match: in "inversesqrt(x)" the 'e' before "sqrt" rules it out,
// while "sqrt (x)" passes because spaces and tabs are skipped. A name with a line break before its
// bracket is not taken as a call.
bool isCallAt(const std::string& text, std::size_t start, std::size_t nameLength) {
    if (start > 0 && continuesIdentifier(text[start - 1])) return false;
    std::size_t i = start + nameLength;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    return i < text.size() && text[i] == '(';
}

// One pass over the text for one pair. The result is built forward rather than edited in
// place so that the work stays linear in the text size however many calls there are.
std::string renameCalls(const std::string& text, const CallRename& rename) {
    const std::string oldName(rename.oldName);
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    // Start of the text not yet in the result. For "a=pow(b,c)" the match at 2 appends "a=" and
    // "fxPow", copied becomes 5, and the tail "(b,c)" follows after the loop.
    std::size_t copied = 0;
    std::size_t pos = text.find(oldName);
    while (pos != std::string::npos) {
        if (isCallAt(text, pos, oldName.size())) {
            out.append(text, copied, pos - copied);
            out.append(rename.newName);
            copied = pos + oldName.size();
            pos = text.find(oldName, copied);
        } else {
            pos = text.find(oldName, pos + 1);
        }
    }
    out.append(text, copied, std::string::npos);
    return out;
}

} // namespace

std::string renameEffectMain(std::string source) {
    static constexpr std::string_view kMain = "void main()";
    static constexpr std::string_view kRenamed = "void fxMainQel()";
    // Only the first exact match, single space and empty brackets included, is renamed; without
    // one the source comes back unchanged.
    const std::size_t pos = source.find(kMain);
    if (pos != std::string::npos) source.replace(pos, kMain.size(), kRenamed);
    return source;
}

std::string redirectInputCoordinate(std::string source) {
    static constexpr std::string_view kHostCoordinate = "i_uv";
    static constexpr std::string_view kFrameworkCoordinate = "fxUV";
    static_assert(kHostCoordinate.size() == kFrameworkCoordinate.size(),
                  "same-length replacement keeps the scan in place");
    std::size_t pos = source.find(kHostCoordinate);
    while (pos != std::string::npos) {
        source.replace(pos, kHostCoordinate.size(), kFrameworkCoordinate);
        pos = source.find(kHostCoordinate, pos + kFrameworkCoordinate.size());
    }
    return source;
}

std::string rewriteSafeCalls(std::string text) {
    // Each pass reads the result of the one before. The new names have a capital after "fx", so
    // "fxSqrt" no longer contains "sqrt" and is not renamed twice.
    for (const CallRename& rename : kSafeCalls) text = renameCalls(text, rename);
    return text;
}

std::string definesBlock(const AssemblyFlags& flags) {
    std::string block;
    block += "#define FX_GENERIC_INERTIA ";
    block += flags.genericInertia ? "1\n" : "0\n";
    block += "#define FX_MAKE_3D ";
    block += flags.make3D ? "1\n" : "0\n";
    block += "#define FX_MOTION_REVEAL ";
    block += flags.motionReveal ? "1\n" : "0\n";
    block += "#define FX_FINAL_MIX ";
    block += flags.finalMix.empty() ? "0\n" : "1\n";
    // FX_MIX_AMOUNT exists only when a mix is named, so shader text must test FX_FINAL_MIX before
    // using it.
    if (!flags.finalMix.empty())
        block += "#define FX_MIX_AMOUNT " + flags.finalMix + "\n";
    return block;
}

std::string assembleEffectSource(std::string_view effectSource, const AssemblyFlags& flags,
                                 const AssemblyTexts& texts) {
    // Both renames run before the join, so they cannot touch the main wrapper's own main or i_uv.
    const std::string body = redirectInputCoordinate(renameEffectMain(std::string(effectSource)));

    std::string rewritable;
    rewritable.reserve(texts.commonLibrary.size() + body.size() + texts.mainWrapper.size() + 2);
    rewritable.append(texts.commonLibrary).append("\n").append(body).append("\n").append(texts.mainWrapper);

    std::string assembled = definesBlock(flags);
    assembled.append("\n").append(texts.preamble);
    assembled.append("\n").append(texts.mathWrappers);
    // The math wrappers stay outside the rewrite, so a built-in called inside a wrapper keeps its
    // name and does not become a call to the wrapper itself.
    assembled.append("\n").append(rewriteSafeCalls(std::move(rewritable)));
    return assembled;
}

} // namespace fx
