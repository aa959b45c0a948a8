/*
 * Quaternion arithmetic with a double scalar part and a float vector part, plus plain 3-vector
 * helpers. quat_rotate_point builds on the rest: it normalises a copy, multiplies, and takes
 * quat_inverse, which goes through length, conjugate and scale. Lengths are divided by, so
 * inverting, normalising and rotating need a non-zero quaternion.
 */
#include "render/ht_quaternion.h"

#include <cmath>

double quat_length(Quaternion q)
{
    return std::sqrt(q.w * q.w + (double)q.x * q.x + (double)q.y * q.y + (double)q.z * q.z);
}

Quaternion quat_conjugate(Quaternion q)
{
    return {q.w, -q.x, -q.y, -q.z};
}

// Order matters: rotating by the product a ⊗ b turns a point by b first, then by a.
Quaternion quat_multiply(Quaternion a, Quaternion b)
{
    Quaternion r;
    r.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
    r.x = (float)(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y);
    r.y = (float)(a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z);
    r.z = (float)(a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x);
    return r;
}

Quaternion quat_scale(Quaternion q, double s)
{
    return quat_multiply(q, Quaternion{s, 0.0f, 0.0f, 0.0f});
}

Quaternion quat_inverse(Quaternion q)
{
    const double l = quat_length(q);
    return quat_scale(quat_conjugate(q), 1.0 / (l * l));
}

Quaternion quat_add(Quaternion a, Quaternion b)
{
    return {a.w + b.w, a.x + b.x, a.y + b.y, a.z + b.z};
}

void quat_normalise(Quaternion *q)
{
    const double l = quat_length(*q);
    q->w /= l;
    q->x = (float)(q->x / l);
    q->y = (float)(q->y / l);
    q->z = (float)(q->z / l);
}

Vec3 quat_rotate_point(Quaternion q, Vec3 v)
{
    Quaternion n = q;
    quat_normalise(&n);
    // A quarter turn about z, (0.707, 0, 0, 0.707), takes (1, 0, 0) to (0, 1, 0).
    const Quaternion r = quat_multiply(quat_multiply(n, Quaternion{0.0, v.x, v.y, v.z}), quat_inverse(n));
    return {r.x, r.y, r.z};
}

Vec3 vec3_make(float x, float y, float z)
{
    return {x, y, z};
}

float vec3_dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 vec3_add(Vec3 a, Vec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vec3 vec3_cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 vec3_scale(Vec3 v, float s)
{
    return {v.x * s, v.y * s, v.z * s};
}
