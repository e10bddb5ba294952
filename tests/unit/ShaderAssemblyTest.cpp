// Text transformations that turn an effect's fragment text into the main program's code.
#include "framework/ShaderAssembly.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Compares the exact text produced by each rewriting step, then by the assembly that combines
// them; no shader is compiled. The steps work on characters without parsing GLSL, so comments and
// declarations are rewritten like any other text, and the cases fix where each match begins and
// ends. One input/expected pair type serves the three steps that map a string to a string. The
// last tests join all the pieces and check that each step reaches only the pieces meant for it.
struct TextCase {
    const char* what;
    std::string input;
    std::string expected;
};

// GoogleTest prints parameters through this operator, so a failing case shows its label.
std::ostream& operator<<(std::ostream& os, const TextCase& c) { return os << c.what; }

// ---------------------------------------------------------------- effect main

class RenameEffectMainTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(RenameEffectMainTest, RenamesOnlyTheFirstExactMainDefinition) {
    EXPECT_EQ(fx::renameEffectMain(GetParam().input), GetParam().expected);
}

// The match is the literal text "void main()", so another space or a parameter list leaves the
// source unchanged. A bare "main();" earlier in the text does not use up the single replacement,
// because "void " is part of the match.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenameEffectMainTest,
    ::testing::Values(
        TextCase{"plain", "void main() { x(); }", "void fxMainQel() { x(); }"},
        TextCase{"after other code", "float f;\nvoid main()\n{\n}", "float f;\nvoid fxMainQel()\n{\n}"},
        TextCase{"first of two only", "void main(){}\nvoid main(){}", "void fxMainQel(){}\nvoid main(){}"},
        TextCase{"space before parenthesis", "void main () {}", "void main () {}"},
        TextCase{"two spaces after void", "void  main() {}", "void  main() {}"},
        TextCase{"void parameter list", "void main(void) {}", "void main(void) {}"},
        TextCase{"calls of main untouched", "main(); void main() {}", "main(); void fxMainQel() {}"},
        TextCase{"no main", "float f;", "float f;"},
        TextCase{"empty", "", ""}));

// ---------------------------------------------------------------- host coordinate

class RedirectInputCoordinateTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(RedirectInputCoordinateTest, ReplacesEveryOccurrenceAsPlainText) {
    EXPECT_EQ(fx::redirectInputCoordinate(GetParam().input), GetParam().expected);
}

// Neighbouring characters are not checked, unlike in the safe-call rewrite: "ii_uv" holds i_uv
// from its second character and becomes "ifxUV". Case does matter, so i_UV stays. In "i_uvi_uv"
// the second match starts right where the first ended.
INSTANTIATE_TEST_SUITE_P(
    Cases, RedirectInputCoordinateTest,
    ::testing::Values(
        TextCase{"expression", "vec2 p = i_uv * 2.0;", "vec2 p = fxUV * 2.0;"},
        TextCase{"several", "i_uv.x + i_uv.y", "fxUV.x + fxUV.y"},
        TextCase{"back to back", "i_uvi_uv", "fxUVfxUV"},
        TextCase{"inside longer identifiers", "my_i_uvScaled ii_uv", "my_fxUVScaled ifxUV"},
        TextCase{"inside comments", "// sample at i_uv\n", "// sample at fxUV\n"},
        TextCase{"at the very end", "p = i_uv", "p = fxUV"},
        TextCase{"partial names untouched", "i_u v i_UV I_uv", "i_u v i_UV I_uv"},
        TextCase{"empty", "", ""}));

// ---------------------------------------------------------------- safe calls

class RewriteSafeCallsTest : public ::testing::TestWithParam<TextCase> {};

// A name qualifies when no letter, digit, underscore or dot stands before it and only spaces or
// tabs lie between it and an opening parenthesis.
TEST_P(RewriteSafeCallsTest, RewritesOnlyQualifyingCalls) {
    EXPECT_EQ(fx::rewriteSafeCalls(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    EachBuiltIn, RewriteSafeCallsTest,
    ::testing::Values(
        TextCase{"smoothstep", "smoothstep(0.0, 1.0, x)", "fxSmoothstep(0.0, 1.0, x)"},
        TextCase{"normalize", "normalize(v)", "fxNormalize(v)"},
        TextCase{"sqrt", "sqrt(x)", "fxSqrt(x)"},
        TextCase{"pow", "pow(x, y)", "fxPow(x, y)"},
        TextCase{"atan", "atan(y, x)", "fxAtan(y, x)"},
        TextCase{"log2", "log2(x)", "fxLog2(x)"},
        TextCase{"log", "log(x)", "fxLog(x)"},
        TextCase{"all in one expression",
                 "y = pow(sqrt(log(a) + log2(b)), atan(c)) * smoothstep(0., 1., length(normalize(v)));",
                 "y = fxPow(fxSqrt(fxLog(a) + fxLog2(b)), fxAtan(c)) * "
                 "fxSmoothstep(0., 1., length(fxNormalize(v)));"}));

// In "_pow(a)" the name starts at index 1, so the character to test is the very first of the text;
// at index 0 there is none to test. A rejected occurrence must not end the search: after mypow(a),
// the later pow(b) is still rewritten.
INSTANTIATE_TEST_SUITE_P(
    CharacterBefore, RewriteSafeCallsTest,
    ::testing::Values(
        TextCase{"start of text", "pow(a, b)", "fxPow(a, b)"},
        TextCase{"space", "x = pow(a, b);", "x = fxPow(a, b);"},
        TextCase{"one character into the text", "_pow(a) + xpow(b)", "_pow(a) + xpow(b)"},
        TextCase{"operator and parenthesis", "x=(pow(a,b)*-sqrt(c))", "x=(fxPow(a,b)*-fxSqrt(c))"},
        TextCase{"line start", "a;\npow(a, b);", "a;\nfxPow(a, b);"},
        TextCase{"dot", "s.pow(a) v.sqrt(b)", "s.pow(a) v.sqrt(b)"},
        TextCase{"underscore", "my_pow(a) _log(b)", "my_pow(a) _log(b)"},
        TextCase{"letter", "mypow(a) inversesqrt(b) catan(c) blog(d)", "mypow(a) inversesqrt(b) catan(c) blog(d)"},
        TextCase{"digit", "x2pow(a) v3log(b)", "x2pow(a) v3log(b)"},
        TextCase{"skipped occurrence then a call", "mypow(a) + pow(b)", "mypow(a) + fxPow(b)"}));

// Blanks before the parenthesis are kept in the output, but a line break among them means no call.
// The cases at the very end check that the look-ahead stops at the end of the text when no
// parenthesis follows.
INSTANTIATE_TEST_SUITE_P(
    TextAfter, RewriteSafeCallsTest,
    ::testing::Values(
        TextCase{"spaces before parenthesis", "sqrt  (x)", "fxSqrt  (x)"},
        TextCase{"tabs and spaces before parenthesis", "pow\t \t(a, b)", "fxPow\t \t(a, b)"},
        TextCase{"line break before parenthesis", "pow\n(a, b)", "pow\n(a, b)"},
        TextCase{"carriage return before parenthesis", "pow \r\n(a, b)", "pow \r\n(a, b)"},
        TextCase{"longer identifier", "powder(x) sqrtOf(x) logScale(x)", "powder(x) sqrtOf(x) logScale(x)"},
        TextCase{"used as a value", "float pow = 1.0; p = pow;", "float pow = 1.0; p = pow;"},
        TextCase{"name at very end", "x = pow", "x = pow"},
        TextCase{"spaces at very end", "x = log   ", "x = log   "},
        TextCase{"every name at very end", "smoothstep normalize sqrt pow atan log2 log",
                 "smoothstep normalize sqrt pow atan log2 log"},
        TextCase{"only a name", "log", "log"}));

// In log2(x) the character after "log" is 2, not a parenthesis, so the log rule cannot turn it
// into fxLog2 by accident. Rewritten names stay put because matching is case-sensitive: fxPow
// contains Pow, not pow. A definition of pow is renamed too, which matters for text that defines
// the wrappers themselves.
INSTANTIATE_TEST_SUITE_P(
    Interplay, RewriteSafeCallsTest,
    ::testing::Values(
        TextCase{"log2 by its own pair, not by log", "log2(x) + log(y)", "fxLog2(x) + fxLog(y)"},
        TextCase{"log2 with space", "log2 (x)", "fxLog2 (x)"},
        TextCase{"already rewritten untouched",
                 "fxPow(a,b) fxSqrt(c) fxLog(d) fxLog2(e) fxAtan(f) fxNormalize(g) fxSmoothstep(h)",
                 "fxPow(a,b) fxSqrt(c) fxLog(d) fxLog2(e) fxAtan(f) fxNormalize(g) fxSmoothstep(h)"},
        TextCase{"nested same name", "pow(pow(a, b), c)", "fxPow(fxPow(a, b), c)"},
        TextCase{"declarations are calls by this rule", "float pow(float a)", "float fxPow(float a)"},
        TextCase{"in a comment", "// uses pow(x) here", "// uses fxPow(x) here"},
        TextCase{"empty", "", ""}));

TEST(RewriteSafeCalls, RewritingTwiceChangesNothingMore) {
    const std::string source =
        "float f(vec3 v) { return pow(sqrt(v.x), 2.0) + log2 (v.y) + log(v.z)\n"
        "  + atan(v.x, v.y) + smoothstep(0.0, 1.0, length(normalize(v))); }\n";
    const std::string once = fx::rewriteSafeCalls(source);
    // Makes sure the first pass did something; otherwise the second check would pass on unchanged
    // text.
    EXPECT_NE(once, source);
    EXPECT_EQ(fx::rewriteSafeCalls(once), once);
}

TEST(RewriteSafeCalls, RewritesEveryCallOfALongText) {
    // Many calls in one text, as in the common library: each one is rewritten exactly once.
    constexpr int kCalls = 5000;
    std::string source;
    std::string expected;
    for (int i = 0; i < kCalls; ++i) {
        source += "a += pow(x, y) + mypow(x) + log2(z);\n";
        expected += "a += fxPow(x, y) + mypow(x) + fxLog2(z);\n";
    }
    // A bare name as the last characters, reached after 10,000 rewrites that each add two
    // characters, so a position not adjusted for the growth would show up here.
    source += "pow";
    expected += "pow";
    EXPECT_EQ(fx::rewriteSafeCalls(source), expected);
}

// ---------------------------------------------------------------- defines

struct DefinesCase {
    fx::AssemblyFlags flags;
    const char* expected;
};

class DefinesBlockTest : public ::testing::TestWithParam<DefinesCase> {};

TEST_P(DefinesBlockTest, WritesOneLinePerSwitch) {
    EXPECT_EQ(fx::definesBlock(GetParam().flags), GetParam().expected);
}

// The flags are given in the order of the first three defines, and the rows with a single true
// flag show that each one drives its own line. A name in the fourth field, such as Mix, sets
// FX_FINAL_MIX to 1 and adds a line defining FX_MIX_AMOUNT as that name.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefinesBlockTest,
    ::testing::Values(
        DefinesCase{{false, false, false, ""},
                    "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 0\n"
                    "#define FX_FINAL_MIX 0\n"},
        DefinesCase{{true, true, true, "Mix"},
                    "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 1\n"
                    "#define FX_FINAL_MIX 1\n#define FX_MIX_AMOUNT Mix\n"},
        DefinesCase{{true, false, false, ""},
                    "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 0\n"
                    "#define FX_FINAL_MIX 0\n"},
        DefinesCase{{false, true, false, ""},
                    "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 0\n"
                    "#define FX_FINAL_MIX 0\n"},
        DefinesCase{{false, false, true, "Blend"},
                    "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 1\n"
                    "#define FX_FINAL_MIX 1\n#define FX_MIX_AMOUNT Blend\n"}));

// ---------------------------------------------------------------- whole assembly

// Each piece carries text that one step would change if it were applied to the wrong piece.
class AssembleEffectSourceTest : public ::testing::Test {
protected:
    // In order: preamble, math, common and wrapper. The preamble's pow(x) must survive. So must
    // the pow inside fxPow, which would otherwise call itself. The common and wrapper texts get
    // safe calls but keep i_uv, since the wrapper is what copies i_uv into fxUV. The wrapper's own
    // main must keep its name, because it calls the renamed effect main.
    const fx::AssemblyTexts texts{
        "vec2 fxUV; // PREAMBLE pow(x)",
        "float fxPow(float x, float y) { return pow(max(x, 1e-30), y); } // MATH",
        "vec4 srcPM(vec2 uv) { return texture(inputTexture, i_uv + sqrt(uv)); } // COMMON",
        "void main() { fxUV = i_uv; fxMainQel(); fragColor *= smoothstep(0.0, 1.0, a); } // WRAPPER",
    };
};

TEST_F(AssembleEffectSourceTest, JoinsPiecesInOrderAndRewritesOnlyTheirPart) {
    const std::string effect = "void main() { vec2 p = i_uv; fragColor = vec4(pow(p.x, 2.0)); }";
    // Only the effect text goes through all three steps: main renamed, i_uv redirected, pow made
    // safe. The defines block already ends in a line break, so the separator after it leaves an
    // empty line; nothing follows the wrapper.
    const std::string expected =
        "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 1\n#define FX_FINAL_MIX 0\n"
        "\n"
        "vec2 fxUV; // PREAMBLE pow(x)"
        "\n"
        "float fxPow(float x, float y) { return pow(max(x, 1e-30), y); } // MATH"
        "\n"
        "vec4 srcPM(vec2 uv) { return texture(inputTexture, i_uv + fxSqrt(uv)); } // COMMON"
        "\n"
        "void fxMainQel() { vec2 p = fxUV; fragColor = vec4(fxPow(p.x, 2.0)); }"
        "\n"
        "void main() { fxUV = i_uv; fxMainQel(); fragColor *= fxSmoothstep(0.0, 1.0, a); } // WRAPPER";
    EXPECT_EQ(fx::assembleEffectSource(effect, {true, false, true}, texts), expected);
}

TEST_F(AssembleEffectSourceTest, EffectWithoutExactMainKeepsIt) {
    const std::string effect = "void main () { fragColor = vec4(i_uv, 0.0, 1.0); }";
    const std::string assembled = fx::assembleEffectSource(effect, {}, texts);
    // The line breaks on both sides show that this is the whole effect piece, with its coordinate
    // still redirected although main was not renamed.
    EXPECT_NE(assembled.find("\nvoid main () { fragColor = vec4(fxUV, 0.0, 1.0); }\n"), std::string::npos);
    // The brace limits the search to a definition; the wrapper's call "fxMainQel();" is still in
    // the text and must not match.
    EXPECT_EQ(assembled.find("fxMainQel() {"), std::string::npos);
}

} // namespace
