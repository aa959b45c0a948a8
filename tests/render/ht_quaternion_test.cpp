/*
 * Checks the quaternion and vector helpers against results worked out by hand. The constants I, J,
 * K and ONE serve as operands and as expected values, and expectQuat compares component by
 * component. Inputs that are not of unit length are used on purpose, so that a missing
 * normalisation shows up.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render/ht_quaternion.h"

namespace {

const Quaternion I = {0.0, 1.0f, 0.0f, 0.0f}, J = {0.0, 0.0f, 1.0f, 0.0f}, K = {0.0, 0.0f, 0.0f, 1.0f};
const Quaternion ONE = {1.0, 0.0f, 0.0f, 0.0f};

void expectQuat(Quaternion a, Quaternion b)
{
    EXPECT_NEAR(a.w, b.w, 1e-6);
    EXPECT_NEAR(a.x, b.x, 1e-6);
    EXPECT_NEAR(a.y, b.y, 1e-6);
    EXPECT_NEAR(a.z, b.z, 1e-6);
}

}  // namespace

TEST(HtQuaternion, HamiltonProductFollowsTheUnitRules)
{
    // Hamilton's rules: ij = k, jk = i, ki = j, ji = -k, i² = -1.
    const struct {
        Quaternion a, b, product;
    } cases[] = {
        {I, J, K},
        {J, K, I},
        {K, I, J},
        {J, I, {0.0, 0.0f, 0.0f, -1.0f}},
        {I, I, {-1.0, 0.0f, 0.0f, 0.0f}},
        {ONE, K, K},
    };
    for (const auto &c : cases)
        expectQuat(quat_multiply(c.a, c.b), c.product);
}

TEST(HtQuaternion, InverseLengthScaleAndAdd)
{
    const Quaternion q = {1.0, 2.0f, 3.0f, 4.0f};
    EXPECT_NEAR(quat_length(q), std::sqrt(30.0), 1e-9);
    // q has squared length 30, so the conjugate alone would give w = 30 here; the inverse must
    // also divide by 30.
    expectQuat(quat_multiply(q, quat_inverse(q)), ONE);
    expectQuat(quat_conjugate(q), {1.0, -2.0f, -3.0f, -4.0f});
    expectQuat(quat_scale(q, 0.5), {0.5, 1.0f, 1.5f, 2.0f});
    expectQuat(quat_add(q, ONE), {2.0, 2.0f, 3.0f, 4.0f});
    Quaternion n = q;
    quat_normalise(&n);
    EXPECT_NEAR(quat_length(n), 1.0, 1e-6);
}

TEST(HtQuaternion, RotatesPointsAboutTheAxis)
{
    // 90 degrees about z (any length) turns x into y; 180 about x turns y into -y.
    const double h = std::sqrt(0.5);
    // Both parts are 3 cos 45° = 3 sin 45°, so the length is 3. An unnormalised q v q* would
    // return y = 9 instead of 1.
    const Vec3 a = quat_rotate_point({3.0 * h, 0.0f, 0.0f, (float)(3.0 * h)}, vec3_make(1, 0, 0));
    EXPECT_NEAR(a.x, 0.0f, 1e-6);
    EXPECT_NEAR(a.y, 1.0f, 1e-6);
    const Vec3 b = quat_rotate_point(I, vec3_make(0, 1, 0));
    EXPECT_NEAR(b.y, -1.0f, 1e-6);
}

TEST(HtQuaternion, VectorOperations)
{
    const Vec3 x = vec3_make(1, 0, 0), y = vec3_make(0, 1, 0);
    const Vec3 z = vec3_cross(x, y);
    EXPECT_EQ(z.z, 1.0f);
    EXPECT_EQ(vec3_cross(y, x).z, -1.0f);
    EXPECT_EQ(vec3_dot(vec3_make(1, 2, 3), vec3_make(4, 5, 6)), 32.0f);
    const Vec3 s = vec3_scale(vec3_add(x, y), 2.0f);
    EXPECT_EQ(s.x, 2.0f);
    EXPECT_EQ(s.y, 2.0f);
}
