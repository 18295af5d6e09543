#version 450
// Lit meshes: positions to clip space, and what shading needs in world space.
layout(location = 0) in vec3 in_position;
layout(location = 1) in vec3 in_normal;
layout(location = 2) in vec2 in_uv0;
layout(location = 3) in vec2 in_uv1;
layout(location = 4) in vec4 in_color;
layout(location = 5) in vec4 in_tangent;

layout(set = 0, binding = 0) uniform Frame {
    mat4 view_proj;
    vec4 camera;
    vec4 sky;
    vec4 ground;
    vec4 light_direction[4];
    vec4 light_color[4];
    ivec4 counts;
} frame;

layout(push_constant) uniform Push {
    mat4 model;
    vec4 base_color;
    vec4 emissive_cutoff;
    vec4 factors;
    uvec4 flags;
} pc;

layout(location = 0) out vec3 v_position;
layout(location = 1) out vec3 v_normal;
layout(location = 2) out vec4 v_tangent;
layout(location = 3) out vec2 v_uv0;
layout(location = 4) out vec2 v_uv1;
layout(location = 5) out vec4 v_color;

void main() {
    vec4 world = pc.model * vec4(in_position, 1.0);
    gl_Position = frame.view_proj * world;
    mat3 m = mat3(pc.model);
    v_position = world.xyz;
    v_normal = transpose(inverse(m)) * in_normal;
    v_tangent = vec4(m * in_tangent.xyz, in_tangent.w);
    v_uv0 = in_uv0;
    v_uv1 = in_uv1;
    v_color = in_color;
}
