#version 450
layout(location = 0) in vec3 v_normal;
layout(location = 1) in vec2 v_uv;
layout(set = 0, binding = 0) uniform sampler2D tex;
// color.rgb: base colour; color.a: ambient share
layout(push_constant) uniform Push { mat4 mvp; vec4 n0; vec4 n1; vec4 n2; vec4 color; } pc;
layout(location = 0) out vec4 out_color;
void main() {
    vec3 to_light = vec3(pc.n0.w, pc.n1.w, pc.n2.w);
    vec3 n = normalize(v_normal);
    float diffuse = max(dot(n, to_light), 0.0);
    vec3 base = texture(tex, v_uv).rgb * pc.color.rgb;
    out_color = vec4(base * (pc.color.a + (1.0 - pc.color.a) * diffuse), 1.0);
}
