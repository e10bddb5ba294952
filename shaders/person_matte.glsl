// "Mask_Source" "Person Matte" read at picture point q (row 0 at the bottom, as texture
// coordinates are), where the picture's premultiplied colour is rgb. The matte arrives as the
// guided filter's model per texel of the network's grid (rgb the weights of the colour, a one
// less the offset, row 0 at the top); interpolated to q and applied to the colour there, it
// puts the matte's edge on the picture's own edges at whatever resolution it is read. No
// texture bound (which reads as 0, 0, 0, 1) reads as no subject.
float personMatteAt(sampler2D model, vec2 q, vec3 rgb)
{
    vec4 m = texture(model, vec2(q.x, 1.0 - q.y));
    return clamp(dot(m.rgb, rgb) + 1.0 - m.a, 0.0, 1.0);
}
