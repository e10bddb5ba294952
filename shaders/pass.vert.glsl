#version 410 core
// Shared vertex stage of every full-screen pass: the quad arrives in clip space
// with its texture coordinate, so both are passed straight through.
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;

out vec2 uv;

void main()
{
    gl_Position = vPosition;
    uv = vUV;
}
