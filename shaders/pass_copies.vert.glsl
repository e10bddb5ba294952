#version 410 core
// The vertex stage of passes drawn as copies one above the other (the pictures of a batch), all
// copies in one instanced draw: instance i's quad covers rows [i · stride, i · stride + rows) of
// the viewport, so the rows between copies are never shaded. Unset, the quad covers the viewport.
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;

uniform vec3 copyLayout;  // rows of a copy, rows from one copy's first row to the next's, rows of the viewport

out vec2 uv;

void main()
{
    uv = vUV;
    if (copyLayout.z <= 0.0) {
        gl_Position = vPosition;
        return;
    }
    float row = float(gl_InstanceID) * copyLayout.y + vUV.y * copyLayout.x;
    gl_Position = vec4(vPosition.x, row / copyLayout.z * 2.0 - 1.0, vPosition.zw);
}
