#version 450
// glTF's metallic-roughness shading: GGX specular and Lambert diffuse under a few directional
// lights, a sky-and-ground ambient (split-sum approximation for its specular part), occlusion,
// emission. Texels and factors are linear light; the result is encoded as sRGB here because the
// target is a plain 8-bit one (screens are drawn into it as they are).
layout(location = 0) in vec3 v_position;
layout(location = 1) in vec3 v_normal;
layout(location = 2) in vec4 v_tangent;
layout(location = 3) in vec2 v_uv0;
layout(location = 4) in vec2 v_uv1;
layout(location = 5) in vec4 v_color;

layout(set = 0, binding = 0) uniform Frame {
    mat4 view_proj;
    vec4 camera;
    vec4 sky;
    vec4 ground;
    vec4 light_direction[4];  // towards the light
    vec4 light_color[4];
    ivec4 counts;  // x: lights
} frame;

layout(push_constant) uniform Push {
    mat4 model;
    vec4 base_color;
    vec4 emissive_cutoff;  // rgb: emissive factor; a: alpha cutoff
    vec4 factors;          // metallic, roughness, normal scale, occlusion strength
    uvec4 flags;           // x: UV set per texture (bits 0-4), normal map, alpha mode, sides
} pc;

layout(set = 1, binding = 0) uniform sampler2D base_color_texture;
layout(set = 1, binding = 1) uniform sampler2D metallic_roughness_texture;
layout(set = 1, binding = 2) uniform sampler2D normal_texture;
layout(set = 1, binding = 3) uniform sampler2D occlusion_texture;
layout(set = 1, binding = 4) uniform sampler2D emissive_texture;

layout(location = 0) out vec4 out_color;

const float PI = 3.14159265;
const uint HAS_NORMAL_MAP = 1u << 5;
const uint ALPHA_SHIFT = 6u;
const uint MIRRORED = 1u << 9;

vec2 uv(uint slot) { return ((pc.flags.x >> slot) & 1u) != 0u ? v_uv1 : v_uv0; }

vec3 encode_srgb(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}

float distribution(float n_h, float a) {
    float a2 = a * a;
    float d = n_h * n_h * (a2 - 1.0) + 1.0;
    return a2 / (PI * d * d);
}

// Height-correlated Smith visibility.
float visibility(float n_l, float n_v, float a) {
    float a2 = a * a;
    float gv = n_l * sqrt(n_v * n_v * (1.0 - a2) + a2);
    float gl = n_v * sqrt(n_l * n_l * (1.0 - a2) + a2);
    float sum = gv + gl;
    return sum > 0.0 ? 0.5 / sum : 0.0;
}

vec3 fresnel(vec3 f0, float v_h) { return f0 + (1.0 - f0) * pow(1.0 - v_h, 5.0); }

// The specular part of light from all around (Karis' fit of the split-sum table).
vec2 environment_brdf(float roughness, float n_v) {
    const vec4 c0 = vec4(-1.0, -0.0275, -0.572, 0.022);
    const vec4 c1 = vec4(1.0, 0.0425, 1.04, -0.04);
    vec4 r = roughness * c0 + c1;
    float a004 = min(r.x * r.x, exp2(-9.28 * n_v)) * r.x + r.y;
    return vec2(-1.04, 1.04) * a004 + r.zw;
}

// Diffuse light comes from the whole half sky; a mirror sees a horizon, softer as it roughens.
vec3 ambient(vec3 direction, float sharpness) {
    float t = clamp(direction.y * 0.5 + 0.5, 0.0, 1.0);
    return mix(frame.ground.rgb, frame.sky.rgb, mix(t, smoothstep(0.4, 0.65, t), sharpness));
}

void main() {
    uint flags = pc.flags.x;
    vec4 base = pc.base_color * v_color * texture(base_color_texture, uv(0u));
    uint alpha_mode = (flags >> ALPHA_SHIFT) & 3u;
    if (alpha_mode == 1u && base.a < pc.emissive_cutoff.a) discard;
    float alpha = alpha_mode == 2u ? clamp(base.a, 0.0, 1.0) : 1.0;

    vec4 mr = texture(metallic_roughness_texture, uv(1u));
    float metallic = clamp(pc.factors.x * mr.b, 0.0, 1.0);
    float roughness = clamp(pc.factors.y * mr.g, 0.045, 1.0);
    float a = roughness * roughness;

    // Back faces (only double-sided ones are drawn) are shaded as seen from their side.
    bool mirrored = (flags & MIRRORED) != 0u;
    bool back = gl_FrontFacing == mirrored;
    vec3 n = normalize(v_normal);
    vec3 t = v_tangent.xyz;
    float handedness = v_tangent.w < 0.0 ? -1.0 : 1.0;
    if (mirrored) handedness = -handedness;
    if (back) {
        n = -n;
        t = -t;
        handedness = -handedness;
    }
    if ((flags & HAS_NORMAL_MAP) != 0u) {
        t = t - n * dot(n, t);
        if (dot(t, t) > 1e-12) {
            t = normalize(t);
            vec3 b = cross(n, t) * handedness;
            vec3 tn = texture(normal_texture, uv(2u)).xyz * 2.0 - 1.0;
            tn.xy *= pc.factors.z;
            n = normalize(mat3(t, b, n) * tn);
        }
    }

    vec3 v = normalize(frame.camera.xyz - v_position);
    float n_v = max(dot(n, v), 1e-4);
    vec3 f0 = mix(vec3(0.04), base.rgb, metallic);
    vec3 diffuse_color = base.rgb * (1.0 - metallic);

    // Light values fold in the 1/π of Lambert: a light of 1 lights a white facing surface to 1.
    vec3 color = vec3(0.0);
    for (int i = 0; i < frame.counts.x; ++i) {
        vec3 l = frame.light_direction[i].xyz;
        float n_l = dot(n, l);
        if (n_l <= 0.0) continue;
        vec3 h = normalize(l + v);
        vec3 f = fresnel(f0, max(dot(v, h), 0.0));
        vec3 specular = f * (PI * distribution(max(dot(n, h), 0.0), a) * visibility(n_l, n_v, a));
        color += ((1.0 - f) * diffuse_color + specular) * frame.light_color[i].rgb * n_l;
    }

    float occlusion = 1.0 + pc.factors.w * (texture(occlusion_texture, uv(3u)).r - 1.0);
    vec2 ab = environment_brdf(roughness, n_v);
    vec3 r = reflect(-v, n);
    color += occlusion * (diffuse_color * ambient(n, 0.0) + (f0 * ab.x + ab.y) * ambient(r, 1.0 - roughness));
    color += pc.emissive_cutoff.rgb * texture(emissive_texture, uv(4u)).rgb;
    out_color = vec4(encode_srgb(color), alpha);
}
