// Elementwise 0 multiply or 1 add of two tensors; a 1 × 1 second tensor is broadcast.
out vec4 fragColor;

uniform sampler2D inputTensor;
uniform sampler2D secondTensor;
uniform vec2 secondSize;
uniform float operation;
uniform float activation;

void main()
{
    ivec3 e = outputElement();
    vec4 a = texelFetch(inputTensor, ivec2(gl_FragCoord.xy), 0);
    bool broadcast = secondSize.x < 1.5 && secondSize.y < 1.5;
    vec4 b = broadcast ? texelFetch(secondTensor, ivec2(e.z, 0), 0) : texelFetch(secondTensor, ivec2(gl_FragCoord.xy), 0);
    fragColor = activate(operation < 0.5 ? a * b : a + b, activation);
}
