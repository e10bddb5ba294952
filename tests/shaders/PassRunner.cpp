/*
 * Builds a shader program from source text, draws it once into a temporary target and hands back
 * the pixels. Creation sorts the program's active uniforms into plain values and samplers, and
 * these two lists drive everything later: check compares the inputs with them, and draw sets
 * values and texture units from them. run puts the steps in order: validate, make sure no GL error
 * is pending, draw, then collect the draw's own error. Creation has to succeed before run is
 * called.
 */
#include "tests/shaders/PassRunner.h"

#include "hostlib/ScopedGLState.h"
#include "tests/shaders/ProbeGLGuards.h"

#include <algorithm>
#include <array>

#ifndef QP_SOURCE_DIR
#error "QP_SOURCE_DIR must name the project's source directory"
#endif

namespace shader_probe {
namespace {

// Decides which list a uniform joins. A sampler type missing here would be filed as a plain
// uniform, and no texture input could name it.
bool isSampler(GLenum type) { return type == GL_SAMPLER_2D || type == GL_UNSIGNED_INT_SAMPLER_2D; }

}  // namespace

// If the fragment file cannot be read, createFromText is not reached and an earlier program stays
// in place.
bool ShaderPass::create(const std::string& fragmentPath, std::string* error, const std::string& vertexPath) {
    std::string fragment;
    return readSourceText(fragmentPath, &fragment, error) && createFromText(fragment, error, vertexPath);
}

bool ShaderPass::createFromText(const std::string& fragment, std::string* error, const std::string& vertexPath) {
    // Comes before anything that can fail, and empties the uniform lists that the loop below
    // appends to.
    release();
    std::string vertex;
    if (!readSourceText(vertexPath, &vertex, error)) return false;
    if (!program_.create(vertex, fragment, error)) return false;
    if (!quad_.create()) {
        if (error) *error = "cannot create the quad";
        // The program has already linked, so without this created() would report true for a pass
        // that has no quad.
        release();
        return false;
    }
    for (const ActiveUniform& uniform : activeUniforms(program_.name()))
        (isSampler(uniform.type) ? samplers_ : uniforms_).push_back(uniform);
    return true;
}

// Searches plain uniforms only; a sampler's name gives false.
bool ShaderPass::hasUniform(const std::string& name) const {
    return std::any_of(uniforms_.begin(), uniforms_.end(), [&](const ActiveUniform& a) { return a.name == name; });
}

void ShaderPass::release() {
    program_.release();
    quad_.release();
    uniforms_.clear();
    samplers_.clear();
}

// Stops at the first mismatch. Plain uniforms are checked one way only, since draw zeroes float,
// vec2 and int uniforms that get no value; samplers are checked both ways. Types must match too,
// because glUniform calls of the wrong type raise a GL error.
bool ShaderPass::check(const PassInputs& inputs, std::string* error) const {
    auto fail = [error](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    auto find = [this](const std::string& name) -> const ActiveUniform* {
        for (const ActiveUniform& a : uniforms_)
            if (a.name == name) return &a;
        return nullptr;
    };
    if (!created()) return fail("the pass program was not created");
    for (const auto& entry : inputs.floats) {
        const ActiveUniform* u = find(entry.first);
        if (!u || u->type != GL_FLOAT) return fail("no active float uniform named " + entry.first);
    }
    for (const auto& entry : inputs.vec2s) {
        const ActiveUniform* u = find(entry.first);
        if (!u || u->type != GL_FLOAT_VEC2) return fail("no active vec2 uniform named " + entry.first);
    }
    for (const auto& entry : inputs.ints) {
        const ActiveUniform* u = find(entry.first);
        if (!u || u->type != GL_INT) return fail("no active int uniform named " + entry.first);
    }
    for (const PassTextureInput& t : inputs.textures) {
        const bool known = std::any_of(samplers_.begin(), samplers_.end(), [&](const ActiveUniform& s) { return s.name == t.sampler; });
        if (!known) return fail("no active sampler named " + t.sampler);
        const size_t given = t.format == GL_RGBA32UI ? t.words.size() : t.rgba.size();
        // Four values per texel, so a 2 × 3 texture needs 24. The size tests come first, so no
        // negative number reaches the size_t product.
        if (t.width < 1 || t.height < 1 || given != 4 * static_cast<size_t>(t.width) * t.height)
            return fail("texture data for " + t.sampler + " does not match its size");
    }
    // draw does not reset samplers, so one left out would still point at the unit of an earlier
    // run, or at unit 0.
    for (const ActiveUniform& s : samplers_) {
        const bool given = std::any_of(inputs.textures.begin(), inputs.textures.end(),
                                       [&](const PassTextureInput& t) { return t.sampler == s.name; });
        if (!given) return fail("sampler " + s.name + " has no texture");
    }
    return true;
}

bool ShaderPass::run(int width, int height, GLenum targetFormat, const PassInputs& inputs, PassImage* image,
                     std::string* error) {
    if (width < 1 || height < 1 || width > 512 || height > 512) {
        if (error) *error = "target size out of range";
        return false;
    }
    if (!check(inputs, error)) return false;
    if (!inputs.targetBefore.empty() && inputs.targetBefore.size() != 4 * static_cast<size_t>(width) * height) {
        if (error) *error = "the target's earlier contents do not match its size";
        return false;
    }
    // An error left by earlier GL calls would otherwise be blamed on this draw. Reading it also
    // clears that flag.
    if (const GLenum pending = glGetError(); pending != GL_NO_ERROR) {
        if (error) *error = "GL error " + std::to_string(pending) + " was pending before the draw";
        return false;
    }
    const bool drawn = draw(width, height, targetFormat, inputs, image);
    // Read even when draw failed, so that the error does not linger and stop the next run. If only
    // this test fails, image has already been overwritten.
    const GLenum glError = glGetError();
    if (!drawn || glError != GL_NO_ERROR) {
        if (error) *error = drawn ? "GL error " + std::to_string(glError) : "cannot create the target or textures";
        return false;
    }
    return true;
}

// Returns false only when the target or a texture could not be created, and then leaves image
// untouched. GL errors from the draw itself are left to run. image must not be null.
bool ShaderPass::draw(int width, int height, GLenum targetFormat, const PassInputs& inputs, PassImage* image) {
    ProbeTarget target;
    std::vector<ProbeTexture> textures(inputs.textures.size());
    bool ready = target.create(width, height, targetFormat,
                               inputs.targetBefore.empty() ? nullptr : inputs.targetBefore.data());
    for (size_t i = 0; ready && i < textures.size(); ++i) {
        const PassTextureInput& t = inputs.textures[i];
        // The cast gives both branches a common type, as uint32_t and float pointers have none.
        const void* texels = t.format == GL_RGBA32UI ? static_cast<const void*>(t.words.data()) : t.rgba.data();
        ready = textures[i].create(t.width, t.height, texels, t.format);
    }
    // The guards live in this block so that the earlier bindings are back before the textures and
    // target are released below.
    if (ready) {
        ScopedPlainWrites plainWrites;
        ScopedTextureUnits units(static_cast<int>(inputs.textures.size()));
        ScopedProgram program(program_.name());
        ScopedVertexArray quad(quad_.vertexArray());
        // GL_FRAMEBUFFER stands for both the draw and the read binding, and glReadPixels below
        // needs the latter.
        hostlib::ScopedFramebufferBinding framebuffer(GL_FRAMEBUFFER, target.framebuffer());
        ScopedViewport viewport(0, 0, width, height);
        hostlib::ScopedTightPixelStore pack(true);

        static constexpr std::array<float, 4> kZero{};
        // Uniform values stay in the program between draws, so values from an earlier run have to
        // be wiped first.
        for (const ActiveUniform& u : uniforms_) {
            if (u.type == GL_FLOAT) glUniform1fv(u.location, 1, kZero.data());
            else if (u.type == GL_FLOAT_VEC2) glUniform2fv(u.location, 1, kZero.data());
            else if (u.type == GL_INT) glUniform1i(u.location, 0);
        }
        // check has matched each name to its type, so at most one of the three maps holds a given
        // uniform.
        for (const ActiveUniform& u : uniforms_) {
            if (auto f = inputs.floats.find(u.name); f != inputs.floats.end()) glUniform1f(u.location, f->second);
            if (auto v = inputs.vec2s.find(u.name); v != inputs.vec2s.end())
                glUniform2f(u.location, v->second[0], v->second[1]);
            if (auto n = inputs.ints.find(u.name); n != inputs.ints.end()) glUniform1i(u.location, n->second);
        }
        // Units in the order the textures are given, which is the order the plugin binds them.
        for (size_t unit = 0; unit < textures.size(); ++unit) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glBindTexture(GL_TEXTURE_2D, textures[unit].name());
            for (const ActiveUniform& s : samplers_)
                if (s.name == inputs.textures[unit].sampler) glUniform1i(s.location, static_cast<GLint>(unit));
        }
        // Zero or a negative count takes the plain draw, where gl_InstanceID is 0.
        if (inputs.instances > 0)
            glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, ProbeQuad::kVertexCount, inputs.instances);
        else
            glDrawArrays(GL_TRIANGLE_STRIP, 0, ProbeQuad::kVertexCount);

        image->width = width;
        image->height = height;
        // Integer targets can only be read with an _INTEGER format. The vector not in use is
        // cleared so a reused image keeps no old pixels.
        if (targetFormat == GL_RGBA32UI) {
            image->rgba.clear();
            image->words.assign(4 * static_cast<size_t>(width) * height, 0u);
            glReadPixels(0, 0, width, height, GL_RGBA_INTEGER, GL_UNSIGNED_INT, image->words.data());
        } else {
            image->words.clear();
            image->rgba.assign(4 * static_cast<size_t>(width) * height, 0.0f);
            glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, image->rgba.data());
        }
    }
    // Reached on failure too, so textures made before the one that failed are also released.
    for (ProbeTexture& t : textures) t.release();
    target.release();
    return ready;
}

}  // namespace shader_probe
