/*
 * Keeps one program per key, built on demand, and remembers which ones failed. CompileNow and
 * Ready share the same entries, so a variant linked by the first is returned by the second at
 * once, and a failure in either stops both from trying again. A running compile advances to linked
 * or failed only when Ready is called again and polls it.
 */
#include "framework/MainVariants.h"

#include <algorithm>

namespace fx {

MainVariants::Variant& MainVariants::Find(VariantKey key)
{
    auto it = std::find_if(variants_.begin(), variants_.end(), [&](const Variant& v) { return v.key == key; });
    if (it != variants_.end())
        return *it;
    // Growing the vector can move the entries, so a Variant reference holds only until the next
    // Find; the programs sit on the heap and keep their addresses.
    variants_.push_back({key, std::make_unique<ffglex::FFGLShader>(), false});
    return variants_.back();
}

bool MainVariants::CompileNow(VariantKey key, std::string_view vertexText, const TextFor& fragmentFor)
{
    Variant& variant = Find(key);
    if (variant.failed)
        return false;
    if (!variant.program->IsReady() && !variant.program->Compile(vertexText, fragmentFor(key)))
        variant.failed = true;
    return !variant.failed;
}

ffglex::FFGLShader* MainVariants::Ready(VariantKey key, std::string_view vertexText, const TextFor& fragmentFor)
{
    Variant& variant = Find(key);
    if (variant.failed)
        return nullptr;
    ffglex::FFGLShader& program = *variant.program;
    if (program.IsReady())
        return &program;
    // The fragment text is built only when a compile starts, not on the later polls.
    if (!program.IsCompiling() && !program.BeginCompile(vertexText, fragmentFor(key))) {
        variant.failed = true;
        return nullptr;
    }
    switch (program.PollCompile()) {
    case ffglex::FFGLShader::Progress::Ready:
        return &program;
    case ffglex::FFGLShader::Progress::Compiling:
        return nullptr;
    case ffglex::FFGLShader::Progress::Failed:
        break;
    }
    variant.failed = true;
    return nullptr;
}

void MainVariants::Release()
{
    for (Variant& variant : variants_)
        variant.program->FreeGLResources();
    variants_.clear();
}

}  // namespace fx
