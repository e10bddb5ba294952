/*
 * Runs one program over a small frame and hands back the floats it wrote. create() links the
 * program, makes the quad and the blank texture, and sorts the active uniforms into samplers_ and
 * uniforms_. render() checks the inputs against those lists, refuses to start while a GL error is
 * pending and then calls draw(), which makes the target and textures, sets uniforms, draws, reads
 * back and deletes what it made. The check has to come first because setUniforms() uses the result
 * of findUniform() without testing it for null.
 */
#include "ShaderProbe.h"

#include "ProbeGLGuards.h"
#include "hostlib/ScopedGLState.h"

#include <algorithm>

namespace shader_probe {
namespace {

constexpr int kMaxFrameSide = 256;

// The default of 1 serves GL_FLOAT but is also given for types that are not floats, so
// checkInputs() asks isFloatType() before comparing the count.
size_t componentCount(GLenum type) {
    switch (type) {
    case GL_FLOAT_VEC2: return 2;
    case GL_FLOAT_VEC3: return 3;
    case GL_FLOAT_VEC4: return 4;
    default: return 1;
    }
}

bool isFloatType(GLenum type) {
    return type == GL_FLOAT || type == GL_FLOAT_VEC2 || type == GL_FLOAT_VEC3 || type == GL_FLOAT_VEC4;
}

// Reads as many floats as the type has components, so values must hold at least that many; types
// other than the four float ones are ignored.
void setFloats(GLint location, GLenum type, const float* values) {
    switch (type) {
    case GL_FLOAT: glUniform1fv(location, 1, values); break;
    case GL_FLOAT_VEC2: glUniform2fv(location, 1, values); break;
    case GL_FLOAT_VEC3: glUniform3fv(location, 1, values); break;
    case GL_FLOAT_VEC4: glUniform4fv(location, 1, values); break;
    default: break;
    }
}

}  // namespace

std::array<float, 4> ProbeImage::at(int x, int y) const {
    // Rows are stored one after another, 4 floats per pixel: in an image 5 wide, pixel (2, 1)
    // starts at 4 * (1 * 5 + 2) = 28. Both coordinates must lie inside the image, as nothing
    // checks them here.
    const size_t i = 4 * (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x));
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

bool ShaderProbe::create(const MainProgramTexts& texts, std::string* error) {
    release();
    static constexpr std::array<float, 4> kTransparentBlack{};
    if (!program_.create(texts.vertex, texts.fragment, error)) return false;
    if (!quad_.create() || !blank_.create(1, 1, kTransparentBlack.data())) {
        if (error) *error = "cannot create the probe quad or blank texture";
        // created() looks at the program alone, so the linked program must go as well or the
        // half-made probe would count as created.
        release();
        return false;
    }

    for (const ActiveUniform& uniform : activeUniforms(program_.name())) {
        // Arrays enter neither list, so an input naming one is refused and setUniforms() does not
        // touch it.
        if (uniform.size != 1) continue;
        (uniform.type == GL_SAMPLER_2D ? samplers_ : uniforms_).push_back(uniform);
    }
    return true;
}

void ShaderProbe::release() {
    program_.release();
    quad_.release();
    blank_.release();
    uniforms_.clear();
    samplers_.clear();
}

// The pointer refers into uniforms_ and is valid until the next create() or release().
const ActiveUniform* ShaderProbe::findUniform(const std::string& name) const {
    for (const ActiveUniform& uniform : uniforms_)
        if (uniform.name == name) return &uniform;
    return nullptr;
}

bool ShaderProbe::checkInputs(int width, int height, const ProbeInputs& inputs, std::string* error) const {
    auto fail = [error](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    if (!created()) return fail("the probe program was not created");
    if (width < 1 || height < 1 || width > kMaxFrameSide || height > kMaxFrameSide)
        return fail("frame size out of range");
    for (const auto& [name, values] : inputs.floats) {
        const ActiveUniform* uniform = findUniform(name);
        // The count must match exactly, since setFloats() goes by the uniform's type: a vec3 given
        // 2 values would be read past the end of the vector.
        if (!uniform || !isFloatType(uniform->type) || componentCount(uniform->type) != values.size())
            return fail("no active float uniform of " + std::to_string(values.size()) + " components named " + name);
    }
    for (const auto& entry : inputs.ints) {
        const ActiveUniform* uniform = findUniform(entry.first);
        if (!uniform || uniform->type != GL_INT) return fail("no active int uniform named " + entry.first);
    }
    for (const ProbeTextureInput& texture : inputs.textures) {
        const bool used = std::any_of(samplers_.begin(), samplers_.end(),
                                      [&](const ActiveUniform& s) { return s.name == texture.sampler; });
        if (!used) return fail("no active sampler named " + texture.sampler);
        // The upload reads width × height × 4 floats from this data, so a 2 × 3 texture needs
        // exactly 24. The sign tests come first because a negative side would turn into a huge
        // size_t in the product.
        if (texture.width < 1 || texture.height < 1 ||
            texture.rgba.size() != 4 * static_cast<size_t>(texture.width) * static_cast<size_t>(texture.height))
            return fail("texture data for " + texture.sampler + " does not match its size");
    }
    return true;
}

void ShaderProbe::setUniforms(int width, int height, const ProbeInputs& inputs) const {
    static constexpr std::array<float, 4> kZero{};
    // A program keeps its uniform values between draws, so without this reset a value from an
    // earlier draw would show in one that does not name it. glUniform calls act on the program in
    // use, so draw() binds it before calling here.
    for (const ActiveUniform& uniform : uniforms_) {
        if (isFloatType(uniform.type)) setFloats(uniform.location, uniform.type, kZero.data());
        else if (uniform.type == GL_INT) glUniform1i(uniform.location, 0);
    }
    const std::array<float, 2> resolution{static_cast<float>(width), static_cast<float>(height)};
    const std::array<float, 2> fullPicture{1.0f, 1.0f};
    if (const ActiveUniform* uniform = findUniform("resolution")) glUniform2fv(uniform->location, 1, resolution.data());
    if (const ActiveUniform* uniform = findUniform("maxUV")) glUniform2fv(uniform->location, 1, fullPicture.data());
    // Inputs are written after the defaults, so a test can override "resolution" or "maxUV" by
    // naming it.
    for (const auto& [name, values] : inputs.floats) {
        const ActiveUniform* uniform = findUniform(name);
        setFloats(uniform->location, uniform->type, values.data());
    }
    for (const auto& [name, value] : inputs.ints) glUniform1i(findUniform(name)->location, value);
}

bool ShaderProbe::render(int width, int height, const ProbeInputs& inputs, ProbeImage* image, std::string* error) {
    if (!checkInputs(width, height, inputs, error)) return false;
    // An error left by earlier code would be blamed on this draw: refuse instead.
    if (const GLenum pending = glGetError(); pending != GL_NO_ERROR) {
        if (error) *error = "GL error " + std::to_string(pending) + " was pending before the probe draw";
        return false;
    }
    const bool drawn = draw(width, height, inputs, image);
    // Picks up errors from the uploads, the draw and the read-back alike. The image may already be
    // filled when this makes render() fail, so its content counts only when render() returns true.
    const GLenum glError = glGetError();
    if (!drawn || glError != GL_NO_ERROR) {
        if (error) *error = drawn ? "GL error " + std::to_string(glError) : "cannot create the probe target or textures";
        return false;
    }
    return true;
}

bool ShaderProbe::draw(int width, int height, const ProbeInputs& inputs, ProbeImage* image) {
    ProbeTarget target;
    // textures[i] belongs to inputs.textures[i]. After a failed creation the remaining entries
    // keep the name 0, which release() skips.
    std::vector<ProbeTexture> textures(inputs.textures.size());
    bool ready = target.create(width, height);
    for (size_t i = 0; ready && i < textures.size(); ++i) {
        const ProbeTextureInput& input = inputs.textures[i];
        ready = textures[i].create(input.width, input.height, input.rgba.data());
    }

    // The guards live in this block so that their destructors run before the target and textures
    // are deleted below.
    if (ready) {
        ScopedPlainWrites plainWrites;
        ScopedTextureUnits units(static_cast<int>(samplers_.size()));
        ScopedProgram program(program_.name());
        ScopedVertexArray quad(quad_.vertexArray());
        hostlib::ScopedFramebufferBinding framebuffer(GL_FRAMEBUFFER, target.framebuffer());
        ScopedViewport viewport(0, 0, width, height);
        hostlib::ScopedTightPixelStore pack(true);

        setUniforms(width, height, inputs);
        // Sampler number i in samplers_ gets texture unit i. It reads the blank texture unless an
        // input names it, and if several inputs name it the last one wins.
        for (size_t unit = 0; unit < samplers_.size(); ++unit) {
            GLuint texture = blank_.name();
            for (size_t i = 0; i < inputs.textures.size(); ++i)
                if (inputs.textures[i].sampler == samplers_[unit].name) texture = textures[i].name();
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glBindTexture(GL_TEXTURE_2D, texture);
            glUniform1i(samplers_[unit].location, static_cast<GLint>(unit));
        }
        glDrawArrays(GL_TRIANGLE_STRIP, 0, ProbeQuad::kVertexCount);

        image->width = width;
        image->height = height;
        // glReadPixels writes straight into this storage, so it needs its full size first: 4
        // floats per pixel, 60 for a 5 × 3 frame.
        image->rgba.assign(4 * static_cast<size_t>(width) * static_cast<size_t>(height), 0.0f);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, image->rgba.data());
    }

    // ProbeTexture and ProbeTarget do not delete their GL objects on destruction, so both are
    // released by hand, also when creation stopped halfway.
    for (ProbeTexture& texture : textures) texture.release();
    target.release();
    return ready;
}

}  // namespace shader_probe
