// The vertex stage of passes drawn as copies one above the other (the pictures of a batch), all
// copies in one instanced draw: instance i's quad covers rows [i · stride, i · stride + rows) of
// the viewport, so the rows between copies are never shaded. Unset, the quad covers the viewport.
// With PICTURE_CROPS, a copy whose picture has an empty crop draws nothing: its quad lies outside
// the clip volume. Compiled after a #version line and the defines.
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;

uniform vec3 copyLayout;  // rows of a copy, rows from one copy's first row to the next's, rows of the viewport

#ifdef PICTURE_CROPS
uniform sampler2D pictureCrops;  // texel (0, b): picture b's (left, top, right, bottom); empty where right <= left
#endif

out vec2 uv;

void main()
{
    uv = vUV;
#ifdef PICTURE_CROPS
    vec4 crop = texelFetch(pictureCrops, ivec2(0, gl_InstanceID), 0);
    if (crop.z <= crop.x) {
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        return;
    }
#endif
    if (copyLayout.z <= 0.0) {
        gl_Position = vPosition;
        return;
    }
    float row = float(gl_InstanceID) * copyLayout.y + vUV.y * copyLayout.x;
    gl_Position = vec4(vPosition.x, row / copyLayout.z * 2.0 - 1.0, vPosition.zw);
}
