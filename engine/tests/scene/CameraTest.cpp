/*
 * Checks the camera against reference math computed in double precision. A left-handed look-at
 * builder and a 4×4 product produce the expected view matrices, and ExpectMatrix compares them
 * element by element within a tolerance. Each test sets values or adds keys, then calls Update
 * before it reads the view or projection matrix, extracts the frustum or reads the camera position
 * that Update publishes to the Core singleton. The record tests run on the recorded core fixture.
 * They feed byte records built with RecordBuilder to Deserialize and compare what Serialize writes
 * back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "CoreTestSupport.h"
#include "DiagnosticsCapture.h"
#include "RecordTestSupport.h"
#include "ThrownMessage.h"
#include "core/Core.h"
#include "core/EngineMath.h"
#include "core/Vector.h"
#include "scene/Camera.h"

// Cameras: view matrices from set and keyed positions, targets and rolls,
// the perspective and orthographic projections, the frustum planes, the
// camera record of scene files, and degenerate values.

namespace {

using vorlak::Camera;
using vorlak::Matrix;
using vorlak::Vector;

// Double-precision vector used only by the reference math, so expected values do not go through
// the engine's Vector or Matrix.
struct V3 {
    double x, y, z;
};
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Divides by the length, so a zero vector gives NaNs; the eye and target must differ and up must
// not be parallel to the view direction, which is why vertical views below use (0,0,1) as up.
V3 Unit(V3 a) {
    const double l = std::sqrt(Dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

// The left-handed view from the eye to the target: rows hold the x, y and z
// axes of the camera as columns, the translation row moves the eye to the
// origin.
void ReferenceLookAt(V3 eye, V3 target, V3 up, double out[4][4]) {
    // z is the forward axis, x = up × z is the right axis in left-handed order, and y = z × x is
    // already unit length because z and x are orthonormal.
    const V3 z = Unit(Sub(target, eye));
    const V3 x = Unit(Cross(up, z));
    const V3 y = Cross(z, x);
    // Row-vector layout: a point [p 1] times this matrix gives camera coordinates; for eye
    // (0,0,-10) looking at the origin the axes are the identity and the last row is (0,0,10,1), so
    // the origin maps to (0,0,10).
    const double rows[4][4] = {{x.x, y.x, z.x, 0},
                               {x.y, y.y, z.y, 0},
                               {x.z, y.z, z.z, 0},
                               {-Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r][c] = rows[r][c];
}

// Row-major a × b; with row vectors, Product(look, roll) applies the roll after the look-at.
void Product(const double a[4][4], const double b[4][4], double out[4][4]) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            out[r][c] = 0;
            for (int k = 0; k < 4; ++k) out[r][c] += a[r][k] * b[k][c];
        }
}

// Checks all sixteen elements; the streamed "element rc" text names the failing row and column.
void ExpectMatrix(const Matrix& actual, const double expected[4][4], double tolerance) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual.m[r][c], expected[r][c], tolerance) << "element " << r << c;
}

V3 Of(const Vector& v) { return {v.X(), v.Y(), v.Z()}; }

// Transforms a point by the matrix with the engine's own Vector::Transform.
Vector Apply(const Matrix& m, const Vector& p) { return Vector::Transform(m, p); }

TEST(CameraTest, ASetCameraLooksFromItsPositionToItsTarget) {
    const struct {
        const char* name;
        Vector eye, target;
        V3 up;
    } cases[] = {
        {"along z", {0, 0, -10}, {0, 0, 0}, {0, 1, 0}},
        {"oblique", {3, 4, -5}, {-1, 0.5f, 2}, {0, 1, 0}},
        {"from behind", {10, -2, 30}, {10, 0, 0}, {0, 1, 0}},
        // Straight down and straight up take z as up instead of a zero axis.
        {"straight down", {1, 50, 2}, {1, 0, 2}, {0, 0, 1}},
        {"straight up", {0, -5, 0}, {0, 5, 0}, {0, 0, 1}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Camera camera("Cam", 32);
        camera.SetPosition(test.eye);
        camera.SetTarget(test.target);
        // Setting position and target marks the camera as moved before any Update.
        EXPECT_TRUE(camera.IsMoved());
        camera.Update(0.0f);
        double expected[4][4];
        ReferenceLookAt(Of(test.eye), Of(test.target), test.up, expected);
        // The tolerance grows with the eye's distance from the origin because the translation row
        // scales with it; for eye (10,-2,30) it is 1e-5 × (1 + 31.69) ≈ 3.3e-4.
        ExpectMatrix(*camera.GetViewMatrix(), expected, 1e-5 * (1 + std::sqrt(Dot(Of(test.eye), Of(test.eye)))));
        const Vector eye = Apply(*camera.GetViewMatrix(), test.eye);
        // The eye itself must land on the view's origin; its squared distance is compared with
        // zero.
        EXPECT_NEAR(eye.X() * eye.X() + eye.Y() * eye.Y() + eye.Z() * eye.Z(), 0.0f, 1e-6f);
        // Update publishes the eye position to the Core singleton, and X is compared exactly.
        EXPECT_EQ(vorlak::Core::Instance()->GetCameraPosition().X(), test.eye.X());
    }
    // With no target set, the origin ends up straight ahead at distance 10, and the exact
    // comparisons show that this axis-aligned case has no rounding.
    Camera camera("Cam", 32);
    camera.SetPosition(Vector(0, 0, -10));
    camera.Update(0.0f);
    const Vector origin = Apply(*camera.GetViewMatrix(), Vector(0, 0, 0));
    EXPECT_EQ(origin.X(), 0);
    EXPECT_EQ(origin.Y(), 0);
    EXPECT_EQ(origin.Z(), 10);

    // An eye on its target has no direction: the view stays as it was.
    const Matrix before = *camera.GetViewMatrix();
    camera.SetTarget(Vector(0, 0, -10));
    camera.Update(0.0f);
    // Exact comparison, so the update must leave every element bit for bit.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(camera.GetViewMatrix()->m[r][c], before.m[r][c]);
}

TEST(CameraTest, KeysMoveTheEyeTheTargetAndTheRoll) {
    Camera camera("Keyed", 32);
    camera.GetPositionKeys().AddKey(0.0f, Vector(0, 0, -10));
    camera.GetPositionKeys().AddKey(2.0f, Vector(10, 4, -10));
    camera.GetTargetKeys().AddKey(0.0f, Vector(0, 0, 0));
    camera.GetTargetKeys().AddKey(2.0f, Vector(0, 2, 6));
    camera.GetRollKeys().AddKey(0.0f, 0.0f);
    camera.GetRollKeys().AddKey(2.0f, 1.0f);
    // Roll value at each time on the line from 0 at time 0 to 1 at time 2; time 0.5 gives 0.25.
    const double rollFor[] = {0.0, 0.25, 0.5};
    const float times[] = {0.0f, 0.5f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(times[i]);
        camera.Update(times[i]);
        // f is the fraction of the key span; time 1 gives f 0.5, eye (5,2,-10) and target (0,1,3).
        const double f = times[i] / 2.0;
        const V3 eye = {10 * f, 4 * f, -10}, target = {0, 2 * f, 6 * f};
        double look[4][4], roll[4][4] = {}, expected[4][4];
        ReferenceLookAt(eye, target, {0, 1, 0}, look);
        // The expected roll turns about the view's z axis by minus the roll value and is
        // multiplied after the look-at.
        const double a = -rollFor[i];
        roll[0][0] = std::cos(a), roll[0][1] = std::sin(a);
        roll[1][0] = -std::sin(a), roll[1][1] = std::cos(a);
        roll[2][2] = roll[3][3] = 1;
        Product(look, roll, expected);
        ExpectMatrix(*camera.GetViewMatrix(), expected, 1e-4);
        EXPECT_NEAR(vorlak::Core::Instance()->GetCameraPosition().X(), eye.x, 1e-5);
    }
    // Keys answer false before time 0: position and target stay.
    camera.Update(-1.0f);
    // These are the time-1 values from the last loop pass: eye x 5 and target z 3.
    EXPECT_NEAR(camera.GetPosition().X(), 5.0f, 1e-5f);
    EXPECT_NEAR(camera.GetTarget().Z(), 3.0f, 1e-5f);

    // A target-less camera keeps the target it was given.
    camera.SetTargetless(true);
    camera.SetTarget(Vector(0, 0, 100));
    camera.Update(2.0f);
    EXPECT_EQ(camera.GetTarget().Z(), 100);

    // Manual mode ignores the keys, offsets and roll.
    camera.SetManual(true);
    camera.SetPosition(Vector(0, 0, -10));
    camera.SetTarget(Vector(0, 0, 0));
    // At time 1 the roll keys would give 0.5, yet the expected matrix is the plain look-at.
    camera.Update(1.0f);
    double expected[4][4];
    ReferenceLookAt({0, 0, -10}, {0, 0, 0}, {0, 1, 0}, expected);
    ExpectMatrix(*camera.GetViewMatrix(), expected, 1e-6);
}

TEST(CameraTest, OffsetsMoveTheViewButNotTheReportedPosition) {
    Camera camera("Offset", 31);
    camera.GetPositionKeys().AddKey(0.0f, Vector(2, 0, -10));
    camera.GetTargetKeys().AddKey(0.0f, Vector(2, 0, 0));
    camera.SetOffsetMode(true);
    // With offset mode on, the view uses eye (2,5,-10) and target (2,5,0) while the keys stay at y
    // 0.
    camera.GetPositionOffset() = Vector(0, 5, 0);
    camera.GetTargetOffset() = Vector(0, 5, 0);
    camera.Update(1.0f);
    // The eye is 5 above the keyed position: the keyed position lies 5 below
    // the view's origin.
    const Vector keyed = Apply(*camera.GetViewMatrix(), Vector(2, 0, -10));
    EXPECT_NEAR(keyed.X(), 0, 1e-6f);
    EXPECT_NEAR(keyed.Y(), -5, 1e-6f);
    EXPECT_NEAR(keyed.Z(), 0, 1e-6f);
    // The published position is the keyed one, without the offset.
    const Vector reported = vorlak::Core::Instance()->GetCameraPosition();
    EXPECT_EQ(reported.Y(), 0);
    EXPECT_EQ(reported.Z(), -10);

    // An extra rotation follows the look-at.
    Matrix extra = vorlak::MakeRotationZ(0.5f);
    camera.SetExtraRotation(&extra);
    camera.Update(1.0f);
    const Vector rotated = Apply(*camera.GetViewMatrix(), Vector(3, 5, 0));
    EXPECT_NEAR(rotated.X(), std::cos(0.5f), 1e-5f);
    EXPECT_NEAR(rotated.Y(), std::sin(0.5f), 1e-5f);
    EXPECT_NEAR(rotated.Z(), 10, 1e-5f);
}

TEST(CameraTest, ProjectionsFollowTheirValuesAfterAChange) {
    Camera camera("Lens", 32);
    camera.SetAspect(1.6f);
    camera.Update(0.0f);
    // A reference to the camera's own matrix, so the checks after later Updates read the rebuilt
    // values through it.
    const Matrix& p = *camera.GetProjectionMatrix();
    // The default field of view is 0.8, so _11 = 1 / tan(0.4) ≈ 2.365, and _22 is that value times
    // the aspect 1.6.
    const double c = 1.0 / std::tan(0.4);
    EXPECT_NEAR(p._11, c, 1e-5);
    EXPECT_NEAR(p._11, 2.365, 1e-3);
    EXPECT_NEAR(p._22, 1.6 * c, 1e-5);
    // Near 2 and far 5000: _33 = far / (far − near) and _43 = −near × far / (far − near).
    EXPECT_NEAR(p._33, 5000.0 / 4998.0, 1e-6);
    EXPECT_NEAR(p._43, -2.0 * 5000.0 / 4998.0, 1e-6);
    EXPECT_EQ(p._34, 1);
    EXPECT_EQ(p._44, 0);
    EXPECT_EQ(p._12 + p._21 + p._41 + p._42 + p._31 + p._32, 0);

    // A point on the near plane maps to depth 0, one on the far plane to 1.
    for (const auto& [z, depth] : {std::pair{2.0f, 0.0f}, std::pair{5000.0f, 1.0f}}) {
        // Trace for z 2: (2 × 5000/4998 − 2 × 5000/4998) / 2 = 0; for z 5000 both the numerator
        // and w scale to give 1.
        const float w = z * p._34 + p._44;
        EXPECT_NEAR((z * p._33 + p._43) / w, depth, 1e-5f) << z;
    }

    camera.SetOrthographic(true);
    camera.SetNear(1.0f);
    camera.SetFar(11.0f);
    camera.Update(0.0f);
    EXPECT_NEAR(p._11, 0.2f, 1e-7f);
    EXPECT_NEAR(p._22, 0.2f, 1e-7f);
    // Orthographic with near 1 and far 11: _33 = 1/10 and _43 = −1/10.
    EXPECT_NEAR(p._33, 0.1f, 1e-7f);
    EXPECT_NEAR(p._43, -0.1f, 1e-7f);
    EXPECT_EQ(p._44, 1);
    EXPECT_EQ(p._34, 0);
    camera.SetViewVolume(0.5f, 0.25f);
    camera.Update(0.0f);
    // The two view-volume values change _11 and _22 exactly. With aspect 1.6 still set, they were
    // equal before, so aspect does not enter here.
    EXPECT_EQ(p._11, 1.0f);
    EXPECT_EQ(p._22, 0.5f);
}

TEST(CameraTest, DegenerateProjectionValuesKeepTheLastProjection) {
    const struct {
        const char* name;
        float fieldOfView, nearPlane, farPlane;
        bool orthographic;
    } cases[] = {
        {"no field of view", 0.0f, 2.0f, 100.0f, false},
        {"near on far", 0.8f, 5.0f, 5.0f, false},
        {"orthographic near on far", 0.8f, 5.0f, 5.0f, true},
        {"not a number", NAN, 2.0f, 100.0f, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Collects the error text logged while each case runs.
        DiagnosticsCapture log;
        Camera camera("Odd", 32);
        camera.SetAspect(1.0f);
        camera.Update(0.0f);
        // Taken after a valid Update, so the check is that the failing Update left the matrix
        // untouched.
        const Matrix before = *camera.GetProjectionMatrix();
        camera.SetFieldOfView(test.fieldOfView);
        camera.SetNear(test.nearPlane);
        camera.SetFar(test.farPlane);
        camera.SetOrthographic(test.orthographic);
        camera.Update(0.0f);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_EQ(camera.GetProjectionMatrix()->m[r][c], before.m[r][c]);
        EXPECT_EQ(log.Errors(),
                  "[vorlak][camera]: Camera Odd has no projection for its field of view, near and far; it keeps its "
                  "last one.\r\n");
        // Logged once per change, not every frame.
        camera.Update(0.0f);
        // Counts line ends; a second Update with nothing changed must add no line.
        EXPECT_EQ(std::count(log.Errors().begin(), log.Errors().end(), '\n'), 1);
    }
}

TEST(CameraTest, FrustumPlanesHoldWhatTheCameraSees) {
    Camera camera("Eye", 32);
    camera.SetAspect(1.0f);
    camera.SetPosition(Vector(0, 0, -10));
    camera.Update(0.0f);
    camera.ExtractFrustum();
    // The near plane faces along the view direction.
    const Camera::Plane& nearPlane = camera.GetPlane(Camera::kNear);
    EXPECT_NEAR(nearPlane.normal.Z(), 1.0f, 1e-6f);
    // A point is inside when n·p + d ≥ 0, so every normal points into the view volume.
    const auto inside = [&](Camera::PlaneIndex index, const Vector& p) {
        const Camera::Plane& plane = camera.GetPlane(index);
        return plane.normal.X() * p.X() + plane.normal.Y() * p.Y() + plane.normal.Z() * p.Z() + plane.d >= 0;
    };
    // The half-width of the view at distance d is d × tan(0.4).
    const float slope = std::tan(0.4f);
    // One bit per plane index, so each case can list the planes it lies outside of.
    constexpr unsigned kNone = 0, kNear = 1u << Camera::kNear, kFar = 1u << Camera::kFar;
    constexpr unsigned kLeft = 1u << Camera::kLeft, kRight = 1u << Camera::kRight;
    constexpr unsigned kTop = 1u << Camera::kTop, kBottom = 1u << Camera::kBottom;
    const struct {
        const char* name;
        Vector point;
        unsigned outside;  // the planes the point lies outside of
    } cases[] = {
        {"ahead", {0, 0, 0}, kNone},
        // Behind the eye the side planes, which meet at the eye, turn over.
        {"behind the eye", {0, 0, -11}, kNear | kLeft | kRight | kTop | kBottom},
        {"just past near", {0, 0, -7.9f}, kNone},
        {"too near", {0, 0, -8.1f}, kNear},
        {"beyond far", {0, 0, 4991}, kFar},
        {"left", {-20 * slope - 0.1f, 0, 10}, kLeft},
        {"inside left", {-20 * slope + 0.1f, 0, 10}, kNone},
        {"right", {20 * slope + 0.1f, 0, 10}, kRight},
        {"up", {0, 20 * slope + 0.1f, 10}, kTop},
        {"down", {0, -20 * slope - 0.1f, 10}, kBottom},
        {"up and right", {20 * slope + 0.1f, 20 * slope + 0.1f, 10}, kTop | kRight},
    };
    for (const auto& test : cases) {
        // Every point is checked against every plane, including the planes it should lie inside.
        for (int index = 0; index < Camera::kPlanes; ++index) {
            const auto plane = static_cast<Camera::PlaneIndex>(index);
            EXPECT_EQ(inside(plane, test.point), (test.outside & 1u << index) == 0) << test.name << " plane " << index;
        }
    }
    // Every plane's normal has unit length.
    for (int index = 0; index < Camera::kPlanes; ++index) {
        const Vector& n = camera.GetPlane(static_cast<Camera::PlaneIndex>(index)).normal;
        EXPECT_NEAR(n.X() * n.X() + n.Y() * n.Y() + n.Z() * n.Z(), 1.0f, 1e-5f) << index;
    }
}

TEST(CameraTest, IsModifierDataNamedAfterItself) {
    Camera camera("Main", 32);
    // The type name is the full C++ class name, and the description is the name given at
    // construction.
    EXPECT_EQ(std::string(camera.GetType()->GetName().GetText()), "class vorlak::Camera");
    EXPECT_EQ(std::string(camera.GetDescription().GetText()), "Main");
    EXPECT_EQ(camera.GetAnimatable(), nullptr);
    EXPECT_FALSE(camera.IsAnimatable());
}

// The camera record: name, field of view, near, far, aspect, target-less,
// then the key records.
RecordBuilder CameraRecord(float aspect, int32_t targetless) {
    RecordBuilder record;
    record.Text("Shot 1").F32(0.9f).F32(1.0f).F32(800.0f).F32(aspect).I32(targetless);
    record.I32(2).F32(0).F32(0).F32(0).F32(-10).F32(1).F32(0).F32(1).F32(-10);
    if (targetless == 0) record.I32(1).F32(0).F32(0).F32(0).F32(5);
    return record;
}

class CameraRecordTest : public RecordedCoreTest {
protected:
    CameraRecordTest() : RecordedCoreTest(vorlak::Core::Instance()) {}
};

TEST_F(CameraRecordTest, ReadsAndWritesItsRecordByFileVersion) {
    const struct {
        const char* name;
        uint8_t version;
        int32_t targetless;
    } cases[] = {{"with roll", 32, 0}, {"before roll", 31, 0}, {"target-less", 36, 1}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        RecordBuilder record = CameraRecord(1.25f, test.targetless);
        // Roll keys are two floats each and exist only from version 32; the version-31 camera
        // reads none.
        if (test.version >= 32) record.I32(1).F32(0).F32(0.5f);
        // A byte after the record shows where reading stopped.
        const std::string bytes = record.Get() + "!";
        auto input = InputOf(bytes);
        Camera camera("", test.version);
        camera.Deserialize(input.get(), nullptr);
        char next = 0;
        EXPECT_EQ(input->Read(&next, 1), 1);
        EXPECT_EQ(next, '!');
        EXPECT_EQ(std::string(camera.GetName().GetText()), "Shot 1");
        EXPECT_EQ(camera.GetFieldOfView(), 0.9f);
        EXPECT_EQ(camera.GetNear(), 1.0f);
        EXPECT_EQ(camera.GetFar(), 800.0f);
        EXPECT_EQ(camera.GetAspect(), 1.25f);
        EXPECT_EQ(camera.IsTargetless(), test.targetless != 0);
        EXPECT_EQ(camera.GetPositionKeys().GetKeyCount(), 2);
        EXPECT_EQ(camera.GetTargetKeys().GetKeyCount(), test.targetless != 0 ? 0 : 1);
        EXPECT_EQ(camera.GetRollKeys().GetKeyCount(), test.version >= 32 ? 1 : 0);
        // The record's field of view 0.9 gives _11 = 1 / tan(0.45).
        camera.Update(0.5f);
        EXPECT_NEAR(camera.GetProjectionMatrix()->_11, 1.0 / std::tan(0.45), 1e-5);

        KeptOStream written;
        camera.Serialize(&written, nullptr);
        // Writing must give the same bytes that were read, without the sentinel, for each version
        // case.
        EXPECT_EQ(written.bytes, record.Get());
    }
}

TEST_F(CameraRecordTest, AnAspectOfZeroTakesTheBackBuffers) {
    // The fixture's back buffer is 1024 × 768.
    ASSERT_EQ(m_core->m_uiBackBufferWidth, 1024u);
    ASSERT_EQ(m_core->m_uiBackBufferHeight, 768u);
    Camera camera("", 36);
    RecordBuilder record = CameraRecord(0.0f, 0);
    // No roll keys at version 36.
    record.I32(0);
    camera.Deserialize(InputOf(record.Get()).get(), nullptr);
    // An aspect of 0 is replaced by 1024 / 768 = 4/3.
    EXPECT_FLOAT_EQ(camera.GetAspect(), 4.0f / 3.0f);
}

TEST_F(CameraRecordTest, AShortRecordIsRefusedAndLeavesTheCameraAsItWas) {
    // A version-32 record with one roll key; the last 12 bytes are the roll section and the 20
    // bytes before them are the target section.
    const std::string whole = CameraRecord(1.0f, 0).Get() + RecordBuilder().I32(1).F32(0).F32(0.5f).Get();
    const struct {
        size_t length;
        const char* source;
    } cases[] = {{0, "camera record"}, {9, "camera record"}, {20, "camera record"}, {35, "vector keys"},
                 {whole.size() - 21, "vector keys"}, {whole.size() - 1, "float keys"}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.length);
        Camera camera("Before", 32);
        camera.GetPositionKeys().AddKey(0.0f, Vector(1, 2, 3));
        auto input = InputOf(whole.substr(0, test.length));
        EXPECT_EQ(ThrownMessage([&] { camera.Deserialize(input.get(), nullptr); }),
                  std::string("Corrupt or truncated file '") + test.source + "'.");
        // The name, the default field of view 0.8 and the one key added beforehand are unchanged,
        // so nothing from a partial record reaches the camera.
        EXPECT_EQ(std::string(camera.GetName().GetText()), "Before");
        EXPECT_EQ(camera.GetFieldOfView(), 0.8f);
        EXPECT_EQ(camera.GetPositionKeys().GetKeyCount(), 1);
        EXPECT_EQ(camera.GetTargetKeys().GetKeyCount(), 0);
    }
}

}  // namespace
