// The guided filter's linear model in each window of the steadied state: the matte p as
// A · I + b over the window (stored as A, 1 − b), least squares, with I the picture. GUIDE_EPSILON on the diagonal
// of I's covariance keeps A small where the picture is flat, so that there the model is the
// matte's own mean.
out vec4 fragColor;

uniform sampler2D state;  // rgb the picture, a the steadied matte

void main()
{
    ivec2 centre = ivec2(gl_FragCoord.xy);
    vec3 meanI = vec3(0.0), squares = vec3(0.0), products = vec3(0.0), meanIp = vec3(0.0);
    float meanP = 0.0;
    for (int i = 0; i < kWindow * kWindow; ++i) {
        vec4 s = windowTexel(state, centre, i);
        meanI += s.rgb;
        meanP += s.a;
        squares += s.rgb * s.rgb;
        products += s.rrg * s.gbb;  // rg, rb, gb
        meanIp += s.rgb * s.a;
    }
    const float n = float(kWindow * kWindow);
    meanI /= n;
    meanP /= n;
    squares = squares / n - meanI * meanI + GUIDE_EPSILON;
    products = products / n - meanI.rrg * meanI.gbb;
    mat3 covariance = mat3(squares.r, products.x, products.y,
                           products.x, squares.g, products.z,
                           products.y, products.z, squares.b);
    vec3 a = inverse(covariance) * (meanIp / n - meanI * meanP);
    // One less the offset in alpha: a texture that is not there reads as (0, 0, 0, 1), no subject.
    fragColor = vec4(a, 1.0 - (meanP - dot(a, meanI)));
}
