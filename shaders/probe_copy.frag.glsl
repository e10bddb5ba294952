#version 410 core
// Test builds only: copies a target texel for texel into the bound framebuffer.
uniform sampler2D src;
out vec4 fragColor;
void main()
{
    fragColor = texelFetch(src, ivec2(gl_FragCoord.xy), 0);
}
