#version 450
layout(location = 0) in vec3 in_position;
layout(location = 1) in vec3 in_normal;
layout(location = 2) in vec2 in_uv;
layout(push_constant) uniform Push {
    mat4 mvp;
    vec4 n0;  // normal matrix columns
    vec4 n1;
    vec4 n2;
    vec4 color;
} pc;
layout(location = 0) out vec3 v_normal;
layout(location = 1) out vec2 v_uv;
void main() {
    gl_Position = pc.mvp * vec4(in_position, 1.0);
    v_normal = mat3(pc.n0.xyz, pc.n1.xyz, pc.n2.xyz) * in_normal;
    v_uv = in_uv;
}
