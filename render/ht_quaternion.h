// Quaternion and 3-vector maths of the head trackers. Every operation returns
// a new value, except quat_normalise, which works in place.
#pragma once

typedef struct Quaternion {
    double w;        // scalar part
    float x, y, z;   // vector part
} Quaternion;

typedef struct Vec3 {
    float x, y, z;
} Vec3;

double quat_length(Quaternion q);                       // sqrt(w² + x² + y² + z²)
Quaternion quat_conjugate(Quaternion q);                // (w, -x, -y, -z)
Quaternion quat_multiply(Quaternion a, Quaternion b);   // Hamilton product a ⊗ b
Quaternion quat_scale(Quaternion q, double s);          // q ⊗ (s, 0, 0, 0)
Quaternion quat_inverse(Quaternion q);                  // conjugate / length²
Quaternion quat_add(Quaternion a, Quaternion b);        // component sums
void quat_normalise(Quaternion *q);                     // q / length, in place
// Vector part of n ⊗ (0, v) ⊗ n⁻¹, n being q normalised: v turned by q.
Vec3 quat_rotate_point(Quaternion q, Vec3 v);

Vec3 vec3_make(float x, float y, float z);
float vec3_dot(Vec3 a, Vec3 b);
Vec3 vec3_add(Vec3 a, Vec3 b);
Vec3 vec3_cross(Vec3 a, Vec3 b);   // (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x)
Vec3 vec3_scale(Vec3 v, float s);
