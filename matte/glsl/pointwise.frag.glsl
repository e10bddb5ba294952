// One input element to one output element: 0 hard swish, 1 ReLU, 2 logistic.
out vec4 fragColor;

uniform sampler2D inputTensor;
uniform float operation;

void main()
{
    vec4 v = texelFetch(inputTensor, ivec2(gl_FragCoord.xy), 0);
    if (operation < 0.5)
        fragColor = v * clamp(v + 3.0, 0.0, 6.0) / 6.0;
    else if (operation < 1.5)
        fragColor = max(v, 0.0);
    else
        fragColor = 1.0 / (1.0 + exp(-v));
}
